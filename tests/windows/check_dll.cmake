# SPDX-License-Identifier: MIT
# Plotvane.dll exports ChartToBmp alone, by its plain name, and imports only DLLs that
# come with Windows: the C and C++ runtimes and winpthread are linked in.
# Run with -DLIBRARY=<dll> -DOBJDUMP=<objdump of the target>.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()

# The export name table: lines "[   0] Name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no export table in ${LIBRARY}")
endif()
string(SUBSTRING "${dump}" ${at} -1 exports)
string(REGEX MATCHALL "\n[ \t]+\\[[ 0-9]+\\] [^\n]+" names "${exports}")
set(exported "")
foreach(line IN LISTS names)
  string(REGEX REPLACE "^\n[ \t]+\\[[ 0-9]+\\] " "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
if(NOT exported STREQUAL "ChartToBmp")
  message(FATAL_ERROR "exports are '${exported}', expected ChartToBmp alone")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(TOUPPER "${dll}" upper)
  if(NOT upper MATCHES "^(KERNEL32|USER32|GDI32|MSVCRT|ADVAPI32|API-MS-WIN-CRT-[A-Z0-9-]+)\\.DLL$")
    message(FATAL_ERROR "${LIBRARY} imports ${dll}, which is not one of Windows' own DLLs")
  endif()
endforeach()
message(STATUS "exports: ${exported}; imports: ${imports}")
