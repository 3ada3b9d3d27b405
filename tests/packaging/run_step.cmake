# SPDX-License-Identifier: MIT
# run(WHAT COMMAND...): runs a step of a check in OUT; a failure stops the check with
# the command and all it printed.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${OUT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "${what} failed (${rc}): ${line}\n${out}")
  endif()
endfunction()
