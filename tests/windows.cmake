# The test programs of the Windows build, cross-built with MinGW-w64 and run
# under Wine by scripts/test-windows.sh (one Wine process per program; the
# cases that only make sense on Linux are filtered out there, each with its
# reason). GoogleTest is compiled from the sources that Debian's
# libgtest-dev ships.
set(DZO_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
add_library(dzo_gtest STATIC ${DZO_GTEST_SOURCE}/src/gtest-all.cc)
target_include_directories(dzo_gtest SYSTEM PUBLIC ${DZO_GTEST_SOURCE}/include)
target_include_directories(dzo_gtest PRIVATE ${DZO_GTEST_SOURCE})
target_compile_options(dzo_gtest PRIVATE -w)
target_link_libraries(dzo_gtest PUBLIC Threads::Threads)
add_library(dzo_gtest_main STATIC ${DZO_GTEST_SOURCE}/src/gtest_main.cc)
target_compile_options(dzo_gtest_main PRIVATE -w)
target_link_libraries(dzo_gtest_main PUBLIC dzo_gtest)

# special_files.cpp makes FIFOs, sockets and links of a POSIX file system.
add_library(dzo_test_common STATIC
  common/temp_dir.cpp
  common/host_process.cpp
  common/recordings.cpp
  common/shell_command.cpp
  common/info_open_check.cpp
  common/reader_exercise.cpp
  common/flv_tags.cpp
  common/flv_bytes.cpp
  common/utf16_text.cpp)
target_include_directories(dzo_test_common PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(dzo_test_common PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/common/windows_compat.h)
target_link_libraries(dzo_test_common PUBLIC duruzuruz_ova_static dzo_gtest)

add_custom_target(dzo_windows_tests)

# dzo_add_windows_test(name source...): one test program, linked as on Linux
# with the library's internals, and the C and C++ run-times linked in.
function(dzo_add_windows_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE dzo_test_common dzo_gtest dzo_gtest_main)
  target_link_options(${name} PRIVATE -static)
  add_dependencies(dzo_windows_tests ${name})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

dzo_add_windows_test(support_tests
  support/string_utils_test.cpp
  support/mutex_lock_test.cpp
  support/bounded_format_test.cpp
  support/path_join_test.cpp)

dzo_add_windows_test(names_and_groups_tests
  names_and_groups/rec_file_name_test.cpp
  names_and_groups/day_folder_name_test.cpp
  names_and_groups/engine_test.cpp
  names_and_groups/group_rec_files_test.cpp)

dzo_add_windows_test(search_exports_tests
  search_exports/search_test_util.cpp
  search_exports/test_engine.cpp
  search_exports/day_search_test.cpp
  search_exports/file_search_test.cpp
  search_exports/group_report_test.cpp
  search_exports/event_search_test.cpp
  search_exports/match_file_test.cpp
  search_exports/check_test.cpp
  search_exports/recording_test.cpp
  search_exports/recording_times_test.cpp
  search_exports/windows_paths_test.cpp)

dzo_add_windows_test(interface_tests
  interface/reader_exports_test.cpp
  interface/watermark_test.cpp
  interface/write_exports_test.cpp
  interface/header_c_check.c
  interface/windows_header_test.cpp
  interface/windows_header_first.cpp
  interface/windows_header_last.cpp
  interface/windows_version_test.cpp)
# The version resource is read from the DLL of the build tree (Z: is the Unix root).
add_dependencies(interface_tests duruzuruz_ova)
target_link_libraries(interface_tests PRIVATE version)
target_compile_definitions(interface_tests PRIVATE DZO_DLL="Z:$<TARGET_FILE:duruzuruz_ova>"
  DZO_VERSION="${PROJECT_VERSION}" DZO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  DZO_VERSION_MINOR=${PROJECT_VERSION_MINOR} DZO_VERSION_PATCH=${PROJECT_VERSION_PATCH})

# logger_host_test.cpp reads the thread id of Linux (gettid) and the
# executable through /proc.
dzo_add_windows_test(log_tests
  log/log_format_test.cpp
  log/log_pruning_test.cpp)

# The other platform tests pin what the POSIX layer imitates of Windows
# (the enumeration order, INI reading, FIFOs and links); on Windows those
# services are Windows' own, which win32_platform_test.cpp holds to what
# the library counts on.
dzo_add_windows_test(platform_tests
  platform/wildcard_test.cpp
  platform/times_test.cpp
  platform/win32_platform_test.cpp)

# reader_exports_flv_test.cpp loads the Linux shared object with dlopen;
# dll_unload_test.cpp does the same with the DLL.
dzo_add_windows_test(reader_tests
  reader/reader_test_support.cpp
  reader_hevc/hevc_flv_writer.cpp
  realworld/flv_edits.cpp
  reader/container_probe_test.cpp
  reader/zeroed_buffer_test.cpp
  reader/file_flv_open_test.cpp
  reader/file_flv_read_test.cpp
  reader/file_flv_seek_test.cpp
  reader/file_flv_step_test.cpp
  reader/flv_tail_test.cpp
  reader/rtmp_chunk_tags_test.cpp
  reader/stream_adapter_test.cpp
  reader/flv_key_tag_walk_test.cpp
  reader/media_span_test.cpp
  reader/frame_rate_test.cpp
  reader/info_open_test.cpp
  reader/rec_file_cache_test.cpp
  reader/reader_handles_test.cpp
  reader/bad_input_test.cpp
  reader/open_failure_log_test.cpp
  reader/dll_unload_test.cpp)
add_dependencies(reader_tests duruzuruz_ova)
# The DLL of the build tree, as Wine sees it (Z: is the Unix root).
target_compile_definitions(reader_tests PRIVATE DZO_DLL="Z:$<TARGET_FILE:duruzuruz_ova>")

dzo_add_windows_test(reader_hevc_tests
  reader_hevc/hevc_flv_writer.cpp
  reader_hevc/enhanced_flv_writer.cpp
  reader_hevc/flv_hevc_packet_test.cpp
  reader_hevc/ffmpeg_flv_demuxer_test.cpp
  reader_hevc/file_flv_hevc_test.cpp
  reader_hevc/hevc_exports_test.cpp
  reader_hevc/file_flv_enhanced_test.cpp)

# special_names_test.cpp and host_config_test.cpp make sockets and FIFOs.
dzo_add_windows_test(robustness_tests
  robustness/long_paths.cpp
  robustness/path_limits_test.cpp
  robustness/deep_trees_test.cpp
  robustness/host_settings_test.cpp
  robustness/null_arguments_test.cpp
  robustness/damaged_recordings_test.cpp
  robustness/reader_findings_test.cpp
  robustness/thread_stress_test.cpp
  robustness/play_while_searching_test.cpp
  robustness/large_frames_test.cpp
  reader_hevc/hevc_flv_writer.cpp)
target_compile_definitions(robustness_tests PRIVATE
  DZO_READER_FINDINGS="${CMAKE_CURRENT_SOURCE_DIR}/robustness/reader_findings")

# The DLL exports exactly the 34 ZAZAVO_ functions, undecorated.
add_test(NAME interface.exported_symbols
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/interface/check_dll_exports.sh $<TARGET_FILE:duruzuruz_ova>
          ${CMAKE_CURRENT_SOURCE_DIR}/interface/expected_exports.txt)

# An ANSI host as players are built, loading the DLL with LoadLibraryA: the
# script runs it from folders whose names the ANSI code page cannot hold.
add_executable(settings_host host_folder/settings_host.c)
target_include_directories(settings_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_options(settings_host PRIVATE -static)
add_dependencies(dzo_windows_tests settings_host)
