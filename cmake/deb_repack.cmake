# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on each .deb it made: the package is packed
# again by dpkg-deb itself, as Debian's own tools pack one.
#   - cpack gives a package with shared libraries maintainer scripts that call
#     ldconfig; dpkg runs it through the package's trigger (packaging/deb/triggers),
#     and the scripts go (they hold nothing else);
#   - dpkg-deb packs every member owned by root, its entries sorted, its times and
#     the archive's own those of SOURCE_DATE_EPOCH when set: the same tree gives the
#     same bytes, wherever and whenever it is packed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
  endif()
  foreach(script IN ITEMS postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      file(STRINGS ${tree}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e||.*ldconfig.*|if .*|fi|then)$")
      if(NOT lines STREQUAL "")
        message(FATAL_ERROR "${package}: its ${script} does more than call ldconfig:\n${lines}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endif()
  endforeach()
  file(REMOVE ${package})
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${package}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot pack ${package}:\n${out}")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
