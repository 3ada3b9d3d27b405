# SPDX-License-Identifier: MIT
# Checks that a shipped library (or program) carries none of the test suites' code:
# no symbol and no text of the scripted hooks (tests/hooks/), whose names all hold
# "Scripted". The symbol table must list the library's own internal names (the file
# layer's, say), or the check could not see the scripted ones either.
# Run with -DLIBRARY=<file> -DNM=<nm of the target>, and -DUNREACHED=<names> for
# classes that only the tests use, which the link must have dropped.
execute_process(COMMAND ${NM} -C ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -C ${LIBRARY} failed")
endif()
if(NOT symbols MATCHES "plotvane::CAtomicFile::Open")
  message(FATAL_ERROR "${LIBRARY} lists no internal symbols (stripped?): nothing to check")
endif()
string(REGEX MATCHALL "[^\n]*Scripted[^\n]*" scripted "${symbols}")
if(scripted)
  string(REPLACE ";" "\n  " scripted "${scripted}")
  message(FATAL_ERROR "${LIBRARY} holds test code:\n  ${scripted}")
endif()
foreach(name IN LISTS UNREACHED)
  string(REGEX MATCHALL "[^\n]*${name}[^\n]*" found "${symbols}")
  if(found)
    string(REPLACE ";" "\n  " found "${found}")
    message(FATAL_ERROR "${LIBRARY} holds ${name}, which only the tests use:\n  ${found}")
  endif()
endforeach()
file(STRINGS ${LIBRARY} texts REGEX "Scripted")
if(texts)
  message(FATAL_ERROR "${LIBRARY} holds texts of the test code: ${texts}")
endif()
