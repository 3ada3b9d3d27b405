# SPDX-License-Identifier: MIT
# cpack: on Linux plotvane_1.0.0.1_amd64.deb (what the install rules install, its
# dependencies found by dpkg-shlibdeps); on Windows Plotvane-1.0.0.1-win64.zip or
# -win32.zip (the DLL, its import libraries for MinGW and MSVC, the .def, the header,
# a README with a C example, and the licences of the runtimes linked into the DLL).
set(CPACK_PACKAGE_VENDOR "Plotvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Whoever builds a package for others puts their own address here.
set(PLOTVANE_PACKAGE_CONTACT "Plotvane developers <plotvane@plotvane.invalid>" CACHE STRING
  "Maintainer of the packages cpack makes")
set(CPACK_PACKAGE_CONTACT "${PLOTVANE_PACKAGE_CONTACT}")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_plotvane_arch win32)
  else()
    set(_plotvane_arch win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Plotvane)
  set(CPACK_PACKAGE_FILE_NAME Plotvane-${PROJECT_VERSION}-${_plotvane_arch})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES ${CMAKE_BINARY_DIR}/src/Plotvane.lib ${CMAKE_BINARY_DIR}/src/Plotvane.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
    DESTINATION . RENAME README.txt COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT runtime)
  # The DLL carries libgcc, libstdc++ and winpthread inside it.
  foreach(_doc IN ITEMS gcc-mingw-w64-base mingw-w64-common)
    if(EXISTS /usr/share/doc/${_doc}/copyright)
      install(FILES /usr/share/doc/${_doc}/copyright DESTINATION licenses
        RENAME ${_doc}.txt COMPONENT runtime)
    endif()
  endforeach()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME plotvane)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  # The summary (PROJECT_DESCRIPTION) comes first; lines of at most 79 characters.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Plotvane turns a small dataset into a chart picture and saves it as a BMP
file, through one exported C function, ChartToBmp: two overlapping bar series
with a line series, two bar series side by side, or stacked bars, each with a
title, a value axis rounded to a step, grid lines and labels, drawn with one
face built into the library.

This package holds the shared library with its header, pkg-config and CMake
files, the plotvane command, which draws CSV tables as BMP or PNG charts, and
the Python package plotvane.")
  # The Python package needs the interpreter (PLOTVANE_INSTALL_PYTHON, ON unless set
  # otherwise, is declared later by python/CMakeLists.txt); what the library and the
  # command link to is found by dpkg-shlibdeps and added.
  if(NOT DEFINED PLOTVANE_INSTALL_PYTHON OR PLOTVANE_INSTALL_PYTHON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
  endif()
  # ldconfig runs from dpkg's trigger; control files get the modes dpkg expects.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/deb/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The Python package's folder, compressed manual pages, the changelog and the
  # folders' modes.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/plotvane COMPONENT development)
  # plotvane serve as a service, installed but not enabled (packaging/plotvane.service).
  if(TARGET plotvane)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/plotvane.service DESTINATION lib/systemd/system COMPONENT runtime)
  endif()
endif()
include(CPack)
