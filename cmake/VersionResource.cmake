# Version resources: orva_add_version_resource(<target> <description>) gives
# the DLL or a program of the project a version resource made from
# cmake/VersionResource.rc.in, whose version is OrvaVersion.h's.
enable_language(RC)

function(orva_add_version_resource target description)
  get_target_property(_type ${target} TYPE)
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()
  if(_type STREQUAL "SHARED_LIBRARY")
    set(ORVA_RC_FILE_TYPE VFT_DLL)
    set(ORVA_RC_FILE_NAME ${_name}.dll)
  else()
    set(ORVA_RC_FILE_TYPE VFT_APP)
    set(ORVA_RC_FILE_NAME ${_name}.exe)
  endif()
  set(ORVA_RC_NAME ${_name})
  set(ORVA_RC_DESCRIPTION "${description}")
  set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()
