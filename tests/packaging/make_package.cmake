# SPDX-License-Identifier: MIT
# Makes the package with cpack into OUT and unpacks it into OUT/unpacked, for the
# tests that read it.
# -DCPACK -DCONFIG -DOUT -DPACKAGE [-DDPKG_DEB for a .deb]
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/unpacked)
# Under the strictest umask, which must not reach the modes in the package.
execute_process(COMMAND sh -c "umask 077 && exec \"$0\" \"$@\"" ${CPACK} --config ${CONFIG} -B ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
set(package ${OUT}/${PACKAGE})
if(NOT EXISTS ${package})
  file(GLOB made ${OUT}/*.*)
  message(FATAL_ERROR "no ${PACKAGE}; cpack made: ${made}")
endif()
if(PACKAGE MATCHES "\\.deb$")
  set(unpack ${DPKG_DEB} -x ${package} ${OUT}/unpacked)
else()
  set(unpack ${CMAKE_COMMAND} -E tar xf ${package})
endif()
execute_process(COMMAND ${unpack} WORKING_DIRECTORY ${OUT}/unpacked RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${package}")
endif()
message(STATUS "made ${package}")
