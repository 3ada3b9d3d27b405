# SPDX-License-Identifier: MIT
# Writes the ABI of libPlotvane.so as abidw sees it, kept to what callers meet: the
# exported functions and the types they reach through the public header, without
# build paths, source locations or the libraries it happens to need.
# -DABIDW -DLIBRARY -DHEADERS=include/plotvane -DOUT=the .abi file
execute_process(COMMAND ${ABIDW} --no-corpus-path --no-comp-dir-path --no-show-locs
    --no-elf-needed --exported-interfaces-only --drop-private-types --drop-undefined-syms
    --type-id-style hash --headers-dir ${HEADERS} ${LIBRARY}
  RESULT_VARIABLE rc OUTPUT_VARIABLE abi ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "abidw ${LIBRARY} failed (${rc}):\n${err}")
endif()
# The source file a unit came from is no part of the interface.
string(REGEX REPLACE " path='[^']*'" "" abi "${abi}")
file(WRITE ${OUT} "${abi}")
