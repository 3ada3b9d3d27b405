# SPDX-License-Identifier: MIT
# Cross-builds Plotvane.dll for 32-bit Windows with Debian's mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(_plotvane_triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Doubles stay 64-bit in every intermediate step: x87 extended precision would truncate
# some coordinates differently from the 64-bit build and from Linux.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
