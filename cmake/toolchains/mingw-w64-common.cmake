# SPDX-License-Identifier: MIT
# What both Windows toolchains share; each sets _plotvane_triple first. Debian's
# mingw-w64 -posix compilers are used: their C++ runtime has std::thread, std::mutex
# and std::call_once. Tests run through Wine (cmake/PlotvaneWine.cmake).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${_plotvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_plotvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_plotvane_triple}-windres)
set(CMAKE_AR ${_plotvane_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_plotvane_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${_plotvane_triple}-dlltool CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_plotvane_triple}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${_plotvane_triple}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_plotvane_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
