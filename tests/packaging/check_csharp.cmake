# SPDX-License-Identifier: MIT
# Compiles examples/csharp with mono's C# compiler, runs it with mono against this
# build's libPlotvane.so.1 (found through the example's dllmap and LD_LIBRARY_PATH)
# and compares its picture byte for byte with the C example's.
# -DMCS -DMONO -DEXAMPLE=examples/csharp -DC_EXAMPLE=the C example's program
# -DLIBDIR=the folder of libPlotvane.so.1 -DOUT=scratch
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)
run("mcs" ${MCS} -warnaserror+ -out:${OUT}/Sales.exe ${EXAMPLE}/Plotvane.cs ${EXAMPLE}/Sales.cs)
file(COPY ${EXAMPLE}/Sales.exe.config DESTINATION ${OUT})
# Only the versioned library beside the program's folder: the dllmap must name it.
file(MAKE_DIRECTORY ${OUT}/lib)
file(COPY ${LIBDIR}/libPlotvane.so.1 DESTINATION ${OUT}/lib FOLLOW_SYMLINK_CHAIN)
run("mono Sales.exe" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${OUT}/lib
  ${MONO} ${OUT}/Sales.exe ${OUT}/csharp.bmp)
run("the C example" ${C_EXAMPLE} ${OUT}/c.bmp)
file(SHA256 ${OUT}/csharp.bmp csharp)
file(SHA256 ${OUT}/c.bmp c)
file(SIZE ${OUT}/c.bmp size)
if(NOT csharp STREQUAL c OR size LESS 54)
  message(FATAL_ERROR "the C# example's picture differs from the C example's "
    "(${OUT}/csharp.bmp, ${OUT}/c.bmp)")
endif()
message(STATUS "C# through P/Invoke drew the C example's ${size} bytes")
