# The test programs, the demo and the benchmarks use the toolchain's C++
# runtime as DLLs, as a host built with its default flags does; copy them
# beside the outputs so that those programs start under Wine. What ships (the
# DLL and the tools) links the runtime in instead (below).
set(ORVA_RUNTIME_DLLS "")
if(MINGW)
  foreach(_dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${_path}" AND EXISTS "${_path}")
      list(APPEND ORVA_RUNTIME_DLLS "${_path}")
    endif()
  endforeach()
  # libwinpthread lives with the target's system libraries.
  if(NOT ORVA_RUNTIME_DLLS MATCHES "libwinpthread")
    find_file(_winpthread libwinpthread-1.dll PATHS /usr/${ORVA_MINGW_TRIPLE}/lib NO_DEFAULT_PATH)
    if(_winpthread)
      list(APPEND ORVA_RUNTIME_DLLS "${_winpthread}")
    endif()
  endif()
  file(MAKE_DIRECTORY "${ORVA_OUTPUT_DIR}")
  file(COPY ${ORVA_RUNTIME_DLLS} DESTINATION "${ORVA_OUTPUT_DIR}")
endif()

# What the project ships (the DLL, orva-rules) needs nothing but Windows's own
# DLLs: the toolchain's runtime is linked in, and a release build carries no
# debug sections (the static runtime brings its own). The test programs keep
# the shared runtime, as a host of the class built with this toolchain may.
function(orva_link_runtime_statically target)
  if(MINGW)
    target_link_options(${target} PRIVATE -static $<$<OR:$<CONFIG:Release>,$<CONFIG:MinSizeRel>>:-s>)
  endif()
endfunction()
