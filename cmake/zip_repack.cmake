# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_POST_BUILD_SCRIPTS) on each zip it made: written anew with its
# entries in name order, one time for all (SOURCE_DATE_EPOCH) and no owner
# (packaging/sorted_zip.py), so that the same files give the same bytes.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
find_program(PYTHON3 python3 REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND ${PYTHON3} ${CPACK_PLOTVANE_SOURCE_DIR}/packaging/sorted_zip.py ${package}
      RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot write ${package} anew:\n${err}")
    endif()
  endif()
endforeach()
