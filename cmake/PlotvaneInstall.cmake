# SPDX-License-Identifier: MIT
# Installation, in the components the packages are made of:
#   library      libPlotvane.so.1 with its SONAME link, the copyright file and the
#                licence of the built-in face (share/doc/plotvane);
#   development  the header, the libPlotvane.so link, a pkg-config file and a CMake
#                package giving Plotvane::Plotvane;
#   command      the plotvane command, the server plotvane-serve (in
#                libexec/plotvane, where the command looks for it), the manual pages
#                and the systemd unit (PlotvanePackaging.cmake);
#   python       the Python package and its core (python/CMakeLists.txt).
# The static core and the tests stay in the build tree.
include(CMakePackageConfigHelpers)

set(PLOTVANE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Plotvane)

install(TARGETS Plotvane EXPORT PlotvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/plotvane/plotvane.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/plotvane COMPONENT development)
# The programs are no part of the CMake package, whose targets file would otherwise
# need the command installed beside the development files.
if(TARGET plotvane)
  install(TARGETS plotvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)
endif()
if(TARGET plotvane-serve)
  install(TARGETS plotvane-serve
    RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/plotvane COMPONENT command)
endif()

# The face built into the library ships with its copyright and licence (SIL Open
# Font License 1.1), as the licence asks of every copy. The DLL draws with the
# system's own fonts and carries no face.
# Beside it, the copyright file in Debian's machine-readable format (1.0): Plotvane
# under the MIT licence (Expat, in that format's names) and the face under the OFL,
# each licence's text in full, made from LICENSE and LICENSES/.
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSES/LiberationSans-OFL-1.1.txt
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/plotvane COMPONENT library)

  # A licence text as a field's continuation lines: each line indented by a space, an
  # empty line written " .".
  function(_plotvane_copyright_lines text out)
    string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n\n" "\n.\n" text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE _plotvane_mit)
  string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" _plotvane_mit "${_plotvane_mit}")
  _plotvane_copyright_lines("${_plotvane_mit}" _plotvane_mit)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSES/LiberationSans-OFL-1.1.txt _plotvane_ofl)
  if(NOT _plotvane_ofl MATCHES "\nCopyright:\n(([^\n]+\n)+)\n")
    message(FATAL_ERROR "no copyright lines in LICENSES/LiberationSans-OFL-1.1.txt")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" _plotvane_face_copyright)
  string(REPLACE "\n" "\n " _plotvane_face_copyright "${_plotvane_face_copyright}")
  string(FIND "${_plotvane_ofl}" "SIL OPEN FONT LICENSE Version 1.1" _plotvane_at)
  string(SUBSTRING "${_plotvane_ofl}" ${_plotvane_at} -1 _plotvane_ofl)
  _plotvane_copyright_lines("${_plotvane_ofl}" _plotvane_ofl)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Plotvane

Files: *
Copyright: the Plotvane authors
License: Expat
Comment: The MIT licence (SPDX identifier MIT), as in LICENSE.

Files: LiberationSans-Regular.ttf
Copyright: @_plotvane_face_copyright@
License: OFL-1.1
Comment: Liberation Sans Regular (Liberation Fonts), from Debian's fonts-liberation2
 package, is compiled into libPlotvane.

License: Expat
@_plotvane_mit@

License: OFL-1.1
@_plotvane_ofl@
")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/plotvane COMPONENT library)
endif()

install(EXPORT PlotvaneTargets NAMESPACE Plotvane::
  DESTINATION ${PLOTVANE_CMAKE_INSTALL_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PlotvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PlotvaneConfig.cmake
  INSTALL_DESTINATION ${PLOTVANE_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PlotvaneConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PlotvaneConfig.cmake ${PROJECT_BINARY_DIR}/PlotvaneConfigVersion.cmake
  DESTINATION ${PLOTVANE_CMAKE_INSTALL_DIR} COMPONENT development)

# The .pc file finds its prefix from where it lies, so a staged or moved install
# still points at its own library and header.
set(PLOTVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(PLOTVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(PLOTVANE_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(PLOTVANE_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _plotvane_pc_to_prefix /prefix/${PLOTVANE_PC_DIR} /prefix)
  string(REGEX REPLACE "/$" "" _plotvane_pc_to_prefix "${_plotvane_pc_to_prefix}")
  set(PLOTVANE_PC_PREFIX "\${pcfiledir}/${_plotvane_pc_to_prefix}")
  set(PLOTVANE_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(PLOTVANE_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/plotvane.pc.in ${PROJECT_BINARY_DIR}/plotvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/plotvane.pc DESTINATION ${PLOTVANE_PC_DIR} COMPONENT development)
