# SPDX-License-Identifier: MIT
# Warning and sanitizer settings shared by every target of the project.
add_library(plotvane_warnings INTERFACE)
target_compile_options(plotvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
  -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast>)
# g++ 12 at -O3 (Release) reports impossible overlaps, bounds and sizes inside
# libstdc++'s own string and vector copies (false positives of these four).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(plotvane_warnings INTERFACE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release>>:-Wno-restrict -Wno-array-bounds
     -Wno-stringop-overflow -Wno-stringop-overread>)
endif()
if(PLOTVANE_WERROR)
  target_compile_options(plotvane_warnings INTERFACE -Werror)
endif()

if(PLOTVANE_SANITIZE)
  string(REPLACE "," ";" _plotvane_sanitizers "${PLOTVANE_SANITIZE}")
  foreach(_san IN LISTS _plotvane_sanitizers)
    add_compile_options(-fsanitize=${_san})
    add_link_options(-fsanitize=${_san})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()
