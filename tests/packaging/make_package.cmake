# SPDX-License-Identifier: MIT
# Makes the packages with cpack into OUT and unpacks each into OUT/unpacked/<name>,
# for the tests that read them.
# -DCPACK -DCONFIG -DOUT -DPACKAGES=file names -DEPOCH=SOURCE_DATE_EPOCH [-DDPKG_DEB]
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/unpacked)
# Under the strictest umask, which must not reach the modes in the packages, and with
# a fixed SOURCE_DATE_EPOCH, which another build's packages are compared under.
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH}
    sh -c "umask 077 && exec \"$0\" \"$@\"" ${CPACK} --config ${CONFIG} -B ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
foreach(package IN LISTS PACKAGES)
  if(NOT EXISTS ${OUT}/${package})
    file(GLOB made ${OUT}/*.*)
    message(FATAL_ERROR "no ${package}; cpack made: ${made}")
  endif()
  string(REGEX REPLACE "\\.(deb|zip)$" "" name ${package})
  file(MAKE_DIRECTORY ${OUT}/unpacked/${name})
  if(package MATCHES "\\.deb$")
    set(unpack ${DPKG_DEB} -x ${OUT}/${package} .)
  else()
    set(unpack ${CMAKE_COMMAND} -E tar xf ${OUT}/${package})
  endif()
  execute_process(COMMAND ${unpack} WORKING_DIRECTORY ${OUT}/unpacked/${name} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${package}")
  endif()
  message(STATUS "made ${package}")
endforeach()
