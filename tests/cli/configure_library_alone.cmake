# SPDX-License-Identifier: MIT
# The library alone configures with nothing but its own dependencies: the command, the
# server, the Python core and the tests off, and pkg-config, GoogleTest, libpng and
# Google Benchmark hidden, as on a machine without them.
#   cmake -DSOURCE=<tree> -DWORK=<scratch dir> -P configure_library_alone.cmake
file(REMOVE_RECURSE ${WORK})
set(ENV{PKG_CONFIG_LIBDIR} /nonexistent)
set(ENV{PKG_CONFIG_PATH} "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}
    -DPLOTVANE_BUILD_TESTS=OFF -DPLOTVANE_BUILD_COMMAND=OFF -DPLOTVANE_BUILD_SERVER=OFF
    -DPLOTVANE_BUILD_PYTHON=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the library alone does not configure:\n${output}")
endif()
file(READ ${WORK}/Makefile makefile)
foreach(unwanted IN ITEMS plotvane_app plotvane-serve plotvane_tests plotvane_front)
  string(FIND "${makefile}" "${unwanted}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "the library alone still builds ${unwanted}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
