# SPDX-License-Identifier: MIT
# Checks the built library: ChartToBmp is the only symbol it defines for others, its
# SONAME is libPlotvane.so.1, it needs no library beyond FreeType and the C/C++ runtime, its file carries the full version, and no code of its
# own runs when it is loaded (no static initialisers: those would be start-up work or
# global state).
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(names)
foreach(line IN LISTS lines)
  # "address type name"
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "ChartToBmp")
  message(FATAL_ERROR "exported symbols are [${names}], expected only ChartToBmp")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT dynamic MATCHES "Library soname: \\[libPlotvane\\.so\\.1\\]")
  message(FATAL_ERROR "SONAME of ${LIBRARY} is not libPlotvane.so.1")
endif()
# FreeType and the C/C++ runtime are all the library needs: its text comes from the
# face built into it, not from the machine's font configuration.
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" name "${entry}")
  if(NOT name MATCHES "^(libfreetype|libstdc\\+\\+|libm|libgcc_s|libc|ld-linux[-a-z0-9_]*)\\.so"
     AND NOT (SANITIZE AND name MATCHES "^lib(asan|ubsan|tsan|dl|pthread|rt)\\.so"))
    message(FATAL_ERROR "${LIBRARY} needs ${name}; only FreeType and the C/C++ runtime are expected")
  endif()
endforeach()
get_filename_component(file_name ${LIBRARY} NAME)
if(NOT file_name STREQUAL "libPlotvane.so.1.0.0.1")
  message(FATAL_ERROR "library file is ${file_name}, expected libPlotvane.so.1.0.0.1")
endif()

# Sanitizers add an initialiser to every object file; only plain builds can tell.
if(NOT SANITIZE)
  execute_process(COMMAND ${NM} ${LIBRARY} OUTPUT_VARIABLE all RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "_GLOBAL__sub_I_[A-Za-z0-9_.]*" initialisers "${all}")
  if(initialisers)
    message(FATAL_ERROR "static initialisers run at load: ${initialisers}")
  endif()
endif()
