set(CMAKE_SYSTEM_NAME Windows)
if(ORVA_MINGW_TRIPLE MATCHES "^i686")
  set(CMAKE_SYSTEM_PROCESSOR x86)
  set(_orva_arch i686)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(_orva_arch x86_64)
endif()

# The -posix variants give std::thread and std::mutex.
set(CMAKE_C_COMPILER ${ORVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Boost for the target, as scripts/build-boost.sh leaves it.
if(NOT DEFINED ORVA_CACHE)
  if(DEFINED ENV{ORVA_CACHE})
    set(ORVA_CACHE "$ENV{ORVA_CACHE}")
  else()
    set(ORVA_CACHE "$ENV{HOME}/.cache/orva-adblock")
  endif()
endif()
if(NOT Boost_DIR)
  set(Boost_DIR "${ORVA_CACHE}/boost-${_orva_arch}/lib/cmake/Boost-1.74.0" CACHE PATH "Boost for the target")
endif()

# Tests run under Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
endif()
