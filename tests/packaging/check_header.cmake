# SPDX-License-Identifier: MIT
# Compiles header_c99.c with each compiler given as strict C99 (every warning an
# error); for a 32-bit target, also with the records' layout broken, which the
# header's check must refuse.
# -DCOMPILERS=cc;... -DSOURCE=header_c99.c -DINCLUDE=include directory -DOUT=scratch
file(MAKE_DIRECTORY ${OUT})
set(flags -std=c99 -pedantic-errors -Wall -Wextra -Werror -I${INCLUDE})
foreach(cc IN LISTS COMPILERS)
  get_filename_component(name ${cc} NAME)
  execute_process(COMMAND ${cc} ${flags} -c ${SOURCE} -o ${OUT}/${name}.o
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${cc} ${flags}: the header does not compile:\n${out}")
  endif()
  execute_process(COMMAND ${cc} -dumpmachine OUTPUT_VARIABLE machine
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(machine MATCHES "^i[3-6]86")
    execute_process(COMMAND ${cc} ${flags} -DPLOTVANE_BREAK_LAYOUT -c ${SOURCE}
        -o ${OUT}/${name}-broken.o
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc EQUAL 0 OR NOT out MATCHES "OutputArgs_is_12_bytes")
      message(FATAL_ERROR "${cc}: a broken layout passes the header's check:\n${out}")
    endif()
  endif()
  message(STATUS "${cc} (${machine}): the header compiles as C99")
endforeach()
