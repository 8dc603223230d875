# Makes the import library in the short format from the linker's list of
# exports:  cmake -DEXPORTS=<linker's .def> -DDEF=<shipped .def> -DLIB=<.lib>
#                 -DDLLTOOL=<llvm-dlltool> -DMACHINE=<i386|i386:x86-64> -P ImportLibrary.cmake
# The shipped .def is the linker's without its BASE= (a load address that
# neither llvm-dlltool nor a host needs); -k imports the WINAPI functions,
# listed as Name@bytes, under their plain names, as the DLL exports them.
file(READ "${EXPORTS}" _def)
string(REGEX REPLACE "(LIBRARY [^\n]*) BASE=[^\n]*" "\\1" _def "${_def}")
file(WRITE "${DEF}" "${_def}")
execute_process(COMMAND "${DLLTOOL}" -m ${MACHINE} -k -D OrvaAdBlock.dll -d "${DEF}" -l "${LIB}"
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} could not make ${LIB} from ${DEF}")
endif()
