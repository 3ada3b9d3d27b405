# SPDX-License-Identifier: MIT
# Runs Debian's lintian on the .deb. Any error fails, and so does any warning but
# those of a single package holding what Debian splits into several:
#   link-to-shared-library-in-wrong-package  libPlotvane.so (for linking) beside the
#                                            runtime library, not in a -dev package
#   package-name-doesnt-match-sonames        the package is plotvane, not libplotvane1
#   pkg-config-unavailable-for-cross-compilation  plotvane.pc in lib/pkgconfig, the
#                                            library's own folder (no multiarch folder)
#   maintscript-calls-ldconfig               cpack's postinst and postrm run ldconfig
#                                            besides the trigger, which is harmless
# -DLINTIAN -DPACKAGE (the .deb)
cmake_policy(VERSION 3.25)
set(accepted link-to-shared-library-in-wrong-package package-name-doesnt-match-sonames
  pkg-config-unavailable-for-cross-compilation maintscript-calls-ldconfig)
execute_process(COMMAND ${LINTIAN} --display-info --pedantic ${PACKAGE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc MATCHES "^[02]$")
  message(FATAL_ERROR "lintian failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]+" findings "${out}")
set(refused "")
foreach(finding IN LISTS findings)
  string(STRIP "${finding}" finding)
  if(NOT finding MATCHES "^([EW]): [^ ]+: ([^ ]+)")
    message(FATAL_ERROR "unexpected lintian line: ${finding}")
  endif()
  if(CMAKE_MATCH_1 STREQUAL "E" OR NOT CMAKE_MATCH_2 IN_LIST accepted)
    string(APPEND refused "${finding}\n")
  endif()
endforeach()
if(NOT refused STREQUAL "")
  message(FATAL_ERROR "lintian on ${PACKAGE}:\n${refused}\nAll it said:\n${out}")
endif()
message(STATUS "lintian on ${PACKAGE}:\n${out}")
