# SPDX-License-Identifier: MIT
# Cross-built programs run on this machine through Wine: ctest, the discovery of the
# GoogleTest cases and the custom commands all go through CMAKE_CROSSCOMPILING_EMULATOR.
# Each build tree has its own Wine prefix (a 32-bit one for the 32-bit build: a 64-bit
# prefix made without 32-bit Wine cannot run 32-bit programs), made headless on first
# use.
find_program(PLOTVANE_WINE wine REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(PLOTVANE_WINEARCH win32)
else()
  set(PLOTVANE_WINEARCH win64)
endif()
set(PLOTVANE_WINEPREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
# The program that holds a prefix open while tests run in it (wine-run), and how long
# the prefix may be idle before it ends.
set(PLOTVANE_WINE_HOLDER ${PROJECT_BINARY_DIR}/wine/plotvane_hold_prefix.exe)
set(PLOTVANE_WINE_IDLE 20)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
# Paths handed to the programs as they see them: under Wine, Z: is this system's root.
set(PLOTVANE_DRIVE "Z:")
