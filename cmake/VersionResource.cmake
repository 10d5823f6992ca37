# dzo_version_resource(TARGET FILE TYPE DESCRIPTION): on Windows, gives TARGET
# a version resource (file and product version from the project's version,
# its description and file name). TYPE is VFT_DLL or VFT_APP.
function(dzo_version_resource target file type description)
  if(NOT WIN32)
    return()
  endif()
  set(DZO_RC_NAME ${target})
  set(DZO_RC_FILE ${file})
  set(DZO_RC_TYPE ${type})
  set(DZO_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
