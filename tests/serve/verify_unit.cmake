# SPDX-License-Identifier: MIT
# systemd-analyze verify on the service unit, its ExecStart pointed at the built
# command (the packaged path does not exist before the package is installed):
#   cmake -DUNIT=plotvane.service -DCOMMAND=plotvane -DANALYZE=systemd-analyze -DOUT=dir -P verify_unit.cmake
file(READ ${UNIT} _unit)
string(FIND "${_unit}" "ExecStart=/usr/bin/plotvane serve" _at)
if(_at LESS 0)
  message(FATAL_ERROR "the unit does not start /usr/bin/plotvane serve")
endif()
string(REPLACE "ExecStart=/usr/bin/plotvane" "ExecStart=${COMMAND}" _unit "${_unit}")
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/plotvane.service "${_unit}")
# The manual page is checked by its own test; it is not installed here.
execute_process(COMMAND ${ANALYZE} verify --man=no ${OUT}/plotvane.service
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0 OR _out MATCHES "plotvane\\.service")
  message(FATAL_ERROR "systemd-analyze verify: ${_result}\n${_out}")
endif()
