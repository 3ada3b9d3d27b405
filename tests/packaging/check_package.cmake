# Makes the package with cpack into OUT and checks what it holds.
# -DCPACK -DCONFIG -DOUT -DPACKAGE -DARCH (amd64, win64 or win32) [-DDPKG_DEB]
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}")
endif()
set(package ${OUT}/${PACKAGE})
if(NOT EXISTS ${package})
  file(GLOB made ${OUT}/*.*)
  message(FATAL_ERROR "no ${PACKAGE}; cpack made: ${made}")
endif()

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no match for '${pattern}' in:\n${text}")
  endif()
endfunction()

if(ARCH STREQUAL "amd64")
  execute_process(COMMAND ${DPKG_DEB} --info ${package} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --info ${package} failed")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --contents ${package} OUTPUT_VARIABLE contents)
  expect_match("${info}" "\n Package: plotvane\n" "control")
  expect_match("${info}" "\n Version: 1\\.0\\.0\\.1\n" "control")
  expect_match("${info}" "\n Architecture: amd64\n" "control")
  # Dependencies as dpkg-shlibdeps finds them from what the library and command link.
  foreach(dep IN ITEMS libc6 libfreetype6 libpng16-16 libmicrohttpd12 libstdc\\+\\+6)
    expect_match("${info}" "\n Depends: [^\n]*${dep} \\(>= [^)]+\\)" "dependencies")
  endforeach()
  foreach(entry IN ITEMS
      "./usr/lib/libPlotvane\\.so\\.1\\.0\\.0\\.1\n"
      "./usr/lib/libPlotvane\\.so\\.1 -> libPlotvane\\.so\\.1\\.0\\.0\\.1\n"
      "./usr/lib/libPlotvane\\.so -> libPlotvane\\.so\\.1\n"
      "./usr/include/plotvane/plotvane\\.h\n"
      "./usr/bin/plotvane\n"
      "./usr/lib/pkgconfig/plotvane\\.pc\n"
      "./usr/lib/cmake/Plotvane/PlotvaneConfig\\.cmake\n"
      "./usr/lib/cmake/Plotvane/PlotvaneTargets\\.cmake\n"
      "./usr/share/doc/plotvane/README\\.md\n"
      "./usr/share/doc/plotvane/LiberationSans-OFL-1\\.1\\.txt\n"
      "./usr/share/man/man1/plotvane\\.1\n"
      "./usr/lib/systemd/system/plotvane\\.service\n"
      "./usr/lib/python3[^/]*/dist-packages/plotvane/__init__\\.py\n")
    expect_match("${contents}" " ${entry}" "contents")
  endforeach()
  # The library draws with its built-in face and needs no font configuration.
  if(info MATCHES "libfontconfig")
    message(FATAL_ERROR "the package depends on fontconfig:\n${info}")
  endif()
  # The static core and the tests stay in the build tree.
  if(contents MATCHES "plotvane_core|plotvane_tests")
    message(FATAL_ERROR "build-only files in the package:\n${contents}")
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package} OUTPUT_VARIABLE contents
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list ${package}")
  endif()
  set(top "Plotvane-1\\.0\\.0\\.1-${ARCH}")
  foreach(entry IN ITEMS bin/Plotvane\\.dll lib/libPlotvane\\.dll\\.a lib/Plotvane\\.lib
      lib/Plotvane\\.def include/plotvane/plotvane\\.h README\\.txt
      licenses/gcc-mingw-w64-base\\.txt licenses/mingw-w64-common\\.txt)
    expect_match("${contents}" "(^|\n)${top}/${entry}\n" "zip contents")
  endforeach()
  if(contents MATCHES "\\.exe\n")
    message(FATAL_ERROR "programs in the package:\n${contents}")
  endif()
endif()
message(STATUS "${package}: as expected")
