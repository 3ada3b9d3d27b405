# SPDX-License-Identifier: MIT
# Where the files install, and the build's own folders kept out of what it makes.
#
# On Debian and its derivatives the libraries, the pkg-config file and the CMake
# package go to the multiarch folder (lib/x86_64-linux-gnu) whatever the prefix, as
# Debian's packages carry them and as its linker, pkg-config and CMake search;
# GNUInstallDirs does so only for the prefix /usr, and the packages are made from a
# build of any prefix. A CMAKE_INSTALL_LIBDIR given on the command line wins.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH
    "Object code libraries (lib/${CMAKE_LIBRARY_ARCHITECTURE} on Debian)")
endif()
include(GNUInstallDirs)

# The source and build folders' names stay out of the objects (debug information,
# __FILE__), so that the same sources built in two folders give the same files, build
# IDs included. The build folder is named last: GCC takes the last mapping that fits,
# and the build folder often lies inside the source folder.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
