# Cross-compiling for x86-64 Windows with Debian's MinGW-w64 (the -posix
# threading variant, for std::thread and std::mutex). FFmpeg is found through
# pkg-config in DZO_FFMPEG_PREFIX (set by scripts/build-windows.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DZO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DZO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DZO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DZO_MINGW}-windres)
set(CMAKE_OBJDUMP ${DZO_MINGW}-objdump CACHE FILEPATH "objdump for PE files")
set(CMAKE_FIND_ROOT_PATH /usr/${DZO_MINGW})
if(DZO_FFMPEG_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${DZO_FFMPEG_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${DZO_FFMPEG_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs run under Wine when CMake or CTest needs to run them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
