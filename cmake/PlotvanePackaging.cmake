# SPDX-License-Identifier: MIT
# cpack: on Linux four Debian packages, split as Debian splits a library, one for each
# install component (PlotvaneInstall.cmake):
#   libplotvane1      library      libPlotvane.so.1 and its SONAME link
#   libplotvane-dev   development  header, libPlotvane.so, pkg-config and CMake files
#   plotvane          command      plotvane, plotvane-serve, manual pages, systemd unit
#   python3-plotvane  python       the Python package plotvane and its core
# each named <package>_1.0.0.1_amd64.deb, its dependencies found by dpkg-shlibdeps;
# on Windows Plotvane-1.0.0.1-win64.zip or -win32.zip (the DLL, its import libraries
# for MinGW and MSVC, the .def, the header, the C# and VBA declarations, a README with
# a C example, and the licences of the runtimes linked into the DLL).
# With SOURCE_DATE_EPOCH set, two builds of the same sources in any two folders give
# the same bytes (every file's time clamped to it, no build path in any file).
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
  # Entries sorted, one time, no owner.
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip_repack.cmake)
  set(CPACK_PLOTVANE_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  install(FILES ${CMAKE_BINARY_DIR}/src/Plotvane.lib ${CMAKE_BINARY_DIR}/src/Plotvane.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  # The version in its first line comes from the project's.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in
    ${PROJECT_BINARY_DIR}/packaging/README-windows.txt @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README-windows.txt
    DESTINATION . RENAME README.txt COMPONENT development)
  # The declarations for callers in other languages: C# (P/Invoke) and VBA or VB6.
  install(FILES ${PROJECT_SOURCE_DIR}/examples/csharp/Plotvane.cs
      ${PROJECT_SOURCE_DIR}/examples/csharp/Sales.cs
    DESTINATION examples/csharp COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/vba/Plotvane.bas
    DESTINATION examples/vba COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT library)
  # The DLL carries libgcc, libstdc++ and winpthread inside it.
  foreach(_doc IN ITEMS gcc-mingw-w64-base mingw-w64-common)
    if(EXISTS /usr/share/doc/${_doc}/copyright)
      install(FILES /usr/share/doc/${_doc}/copyright DESTINATION licenses
        RENAME ${_doc}.txt COMPONENT library)
    endif()
  endforeach()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME plotvane)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The summary stays CPack's default, which CPackDeb takes for none given: each
  # package's description then opens with its own synopsis line.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
  set(_plotvane_about "Plotvane turns a small dataset into a chart picture and saves it as a BMP
file, through one exported C function, ChartToBmp: two overlapping bar series
with a line series, two bar series side by side, or stacked bars, each with a
title, a value axis rounded to a step, grid lines and labels, drawn with one
face built into the library.")

  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libplotvane1)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "chart pictures saved as BMP files (shared library)
${_plotvane_about}

This package holds the shared library.")
  # The library's shlibs and symbols files, made here rather than by cpack, whose own
  # adds maintainer scripts calling ldconfig: dpkg runs ldconfig through the trigger.
  set(_plotvane_control ${PROJECT_BINARY_DIR}/packaging/control)
  file(CONFIGURE OUTPUT ${_plotvane_control}/shlibs CONTENT
    "libPlotvane ${PROJECT_VERSION_MAJOR} libplotvane1 (>= ${PROJECT_VERSION})\n")
  file(CONFIGURE OUTPUT ${_plotvane_control}/symbols CONTENT
"libPlotvane.so.${PROJECT_VERSION_MAJOR} libplotvane1 #MINVER#
* Build-Depends-Package: libplotvane-dev
 ChartToBmp@Base 1.0.0.1
")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${_plotvane_control}/shlibs
    ${_plotvane_control}/symbols ${PROJECT_SOURCE_DIR}/packaging/deb/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libplotvane-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libplotvane1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "chart pictures saved as BMP files (development files)
${_plotvane_about}

This package holds the C header, the libPlotvane.so link, the pkg-config file
plotvane.pc and the CMake package Plotvane (target Plotvane::Plotvane).")

  set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME plotvane)
  set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_COMMAND_DESCRIPTION "draw CSV tables as BMP or PNG charts, or serve them over HTTP
${_plotvane_about}

This package holds the plotvane command, which draws CSV tables as BMP or PNG
charts, and its HTTP server (plotvane serve), with a systemd unit installed
but not enabled.")

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-plotvane)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS python3)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "chart pictures saved as BMP or PNG files (Python 3)
${_plotvane_about}

This package holds the Python 3 package plotvane, with its own core.")

  # The Python package's folder, compressed manual pages, each package's copyright
  # file and changelog, the folders' modes.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
  set(CPACK_PLOTVANE_COPYRIGHT ${PROJECT_BINARY_DIR}/packaging/copyright)
  # Each .deb packed again by dpkg-deb, without cpack's ldconfig scripts.
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_repack.cmake)
  # The README, and plotvane serve as a service, installed but not enabled
  # (packaging/plotvane.service), with the command.
  if(TARGET plotvane)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/plotvane COMPONENT command)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/plotvane.service DESTINATION lib/systemd/system COMPONENT command)
  endif()
endif()
# Folders' modes and, with SOURCE_DATE_EPOCH, the files' times: last, on the tree as
# it will be packed.
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/reproducible.cmake)

# CPack is set up once every install rule is known (the Python package's come later
# in the configure): each of the four components present becomes a package.
macro(_plotvane_cpack)
  get_cmake_property(_plotvane_components COMPONENTS)
  set(CPACK_COMPONENTS_ALL "")
  foreach(_plotvane_component IN ITEMS library development command python)
    if(_plotvane_component IN_LIST _plotvane_components)
      list(APPEND CPACK_COMPONENTS_ALL ${_plotvane_component})
    endif()
  endforeach()
  list(REMOVE_ITEM _plotvane_components ${CPACK_COMPONENTS_ALL})
  if(_plotvane_components)
    message(WARNING "install components in no package: ${_plotvane_components}")
  endif()
  include(CPack)
endmacro()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _plotvane_cpack)
