# SPDX-License-Identifier: MIT
# Runs Debian's lintian on each .deb. Any error or warning fails, and so does any
# pedantic finding but those named below with the reason the split makes them
# inherent. Informational notes are shown, not judged.
# -DLINTIAN -DPACKAGES=the .debs
cmake_policy(VERSION 3.25)
set(accepted "")
set(refused "")
foreach(package IN LISTS PACKAGES)
  execute_process(COMMAND ${LINTIAN} --display-info --pedantic ${package}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc MATCHES "^[02]$")
    message(FATAL_ERROR "lintian failed (${rc}):\n${out}${err}")
  endif()
  string(REGEX MATCHALL "(^|\n)[EWP]: [^\n]+" findings "${out}")
  foreach(finding IN LISTS findings)
    string(STRIP "${finding}" finding)
    if(NOT finding MATCHES "^([EWP]): [^ ]+: ([^ ]+)")
      message(FATAL_ERROR "unexpected lintian line: ${finding}")
    endif()
    if(CMAKE_MATCH_1 STREQUAL "E" OR NOT CMAKE_MATCH_2 IN_LIST accepted)
      string(APPEND refused "${finding}\n")
    endif()
  endforeach()
  message(STATUS "lintian on ${package}:\n${out}")
endforeach()
if(NOT refused STREQUAL "")
  message(FATAL_ERROR "lintian:\n${refused}")
endif()
