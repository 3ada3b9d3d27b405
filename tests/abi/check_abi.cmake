# SPDX-License-Identifier: MIT
# The built libPlotvane.so against the stored ABI of version 1.0: abidiff of the two
# dumps must find no change at all (a changed or added export, a record's field
# moved or retyped, another SONAME). Then the same comparison against copies of the
# baseline with one such change made each, which it must refuse, so that the check
# itself cannot go blind.
# -DABIDW -DABIDIFF -DLIBRARY -DHEADERS -DBASELINE -DOUT
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -DABIDW=${ABIDW} -DLIBRARY=${LIBRARY}
    -DHEADERS=${HEADERS} -DOUT=${OUT}/built.abi -P ${CMAKE_CURRENT_LIST_DIR}/abi_dump.cmake
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot dump the ABI of ${LIBRARY}")
endif()

function(abidiff old new out_rc out_report)
  execute_process(COMMAND ${ABIDIFF} --no-show-locs ${old} ${new}
    RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE report)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_report} "${report}" PARENT_SCOPE)
endfunction()

abidiff(${BASELINE} ${OUT}/built.abi rc report)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "libPlotvane.so's ABI differs from ${BASELINE} (abidiff ${rc}):\n"
    "${report}\nA deliberate change updates the baseline in the same commit: "
    "cmake --build <build> --target plotvane_abi_baseline")
endif()

file(READ ${BASELINE} baseline)
set(changes
  "another SONAME|soname='libPlotvane\\.so\\.1'|soname='libPlotvane.so.2'"
  "OutputArgs.width moved|<data-member access='public' layout-offset-in-bits='64'>\n( *)<var-decl name='width'|<data-member access='public' layout-offset-in-bits='96'>\n\\1<var-decl name='width'"
  "an export more|<elf-function-symbols>\n|<elf-function-symbols>\n    <elf-symbol name='ChartToPng' type='func-type' binding='global-binding' visibility='default-visibility' is-defined='yes'/>\n")
set(index 0)
foreach(change IN LISTS changes)
  string(REPLACE "|" ";" parts "${change}")
  list(GET parts 0 what)
  list(GET parts 1 pattern)
  list(GET parts 2 replacement)
  string(REGEX REPLACE "${pattern}" "${replacement}" altered "${baseline}")
  if(altered STREQUAL baseline)
    message(FATAL_ERROR "the baseline has nothing to alter for '${what}' (${pattern})")
  endif()
  file(WRITE ${OUT}/altered-${index}.abi "${altered}")
  abidiff(${OUT}/altered-${index}.abi ${OUT}/built.abi rc report)
  if(rc EQUAL 0 OR rc EQUAL 1 OR rc EQUAL 2 OR rc EQUAL 3)
    message(FATAL_ERROR "abidiff does not report ${what} (${rc}):\n${report}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
message(STATUS "libPlotvane.so has the ABI of ${BASELINE}")
