# SPDX-License-Identifier: MIT
# Builds msvc_caller.c as an MSVC-style toolchain would against the unpacked zip (its
# header and lib/Plotvane.lib), with clang for the MSVC target and lld-link (/SAFESEH
# on x86), runs it beside the zip's DLL and checks the picture it draws.
# -DPACKAGE=unpacked zip -DSOURCE -DCLANG -DLLD_LINK -DAR -DEMULATOR -DARCH -DOUT
if(ARCH STREQUAL "win32")
  set(target i686-pc-windows-msvc)
  set(machine /machine:x86 /safeseh)
else()
  set(target x86_64-pc-windows-msvc)
  set(machine /machine:x64)
endif()
set(lib ${PACKAGE}/lib/Plotvane.lib)

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)
run("compile" ${CLANG} --target=${target} -std=c99 -Wall -Wextra -Werror
  -I${PACKAGE}/include -c ${SOURCE} -o ${OUT}/caller.obj)
run("link" ${LLD_LINK} ${machine} /entry:Start /subsystem:console /nodefaultlib
  /out:${OUT}/caller.exe ${OUT}/caller.obj ${lib})
file(COPY ${PACKAGE}/bin/Plotvane.dll DESTINATION ${OUT})
run("caller.exe (ChartToBmp's result as the status)" ${EMULATOR} ${OUT}/caller.exe)
file(READ ${OUT}/msvc_caller.bmp head LIMIT 2 HEX)
file(SIZE ${OUT}/msvc_caller.bmp size)
if(NOT head STREQUAL "424d" OR size LESS 54)
  message(FATAL_ERROR "msvc_caller.bmp is no BMP file (${size} bytes, starting ${head})")
endif()

# An import library as MSVC's own: every member named after the DLL, no build paths.
execute_process(COMMAND ${AR} t ${lib} OUTPUT_VARIABLE members RESULT_VARIABLE rc)
string(STRIP "${members}" members)
string(REPLACE "\n" ";" members "${members}")
if(NOT rc EQUAL 0 OR members STREQUAL "")
  message(FATAL_ERROR "cannot list ${lib}")
endif()
foreach(member IN LISTS members)
  if(NOT member STREQUAL "Plotvane.dll")
    message(FATAL_ERROR "${lib} has a member named '${member}'; all: ${members}")
  endif()
endforeach()

message(STATUS "${ARCH}: an lld-link program calls the zip's DLL through Plotvane.lib")
