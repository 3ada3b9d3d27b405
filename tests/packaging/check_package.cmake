# SPDX-License-Identifier: MIT
# Checks what the package made by make_package.cmake holds.
# -DOUT -DPACKAGE -DARCH (amd64, win64 or win32) [-DDPKG_DEB -DPYTHON -DSANITIZED for the .deb]
set(package ${OUT}/${PACKAGE})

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
  # Dependencies as dpkg-shlibdeps finds them from what the library and command link
  # (the command has its C++ runtime linked in, the library does not).
  foreach(dep IN ITEMS libc6 libfreetype6 libdeflate0 libmicrohttpd12 libstdc\\+\\+6)
    expect_match("${info}" "\n Depends: [^\n]*${dep} \\(>= [^)]+\\)" "dependencies")
  endforeach()
  # The Python package needs the interpreter.
  expect_match("${info}" "\n Depends: ([^\n]*, )?python3(,|\n)" "dependencies")
  # dpkg runs ldconfig through its trigger.
  expect_match("${info}" "\n +[0-9]+ bytes, +[0-9]+ lines +triggers" "control files")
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
      "./usr/share/doc/plotvane/copyright\n"
      "./usr/share/doc/plotvane/changelog\\.gz\n"
      "./usr/share/man/man1/plotvane\\.1\\.gz\n"
      "./usr/lib/systemd/system/plotvane\\.service\n"
      "./usr/lib/python3/dist-packages/plotvane/__init__\\.py\n"
      "./usr/lib/python3/dist-packages/plotvane/libplotvane_front\\.so\\.1\n")
    expect_match("${contents}" " ${entry}" "contents")
  endforeach()
  # Debian's interpreters all read lib/python3/dist-packages; a folder of one Python
  # version is left behind by the next.
  if(contents MATCHES "/python3\\.[0-9]+/")
    message(FATAL_ERROR "a Python version's own folder in the package:\n${contents}")
  endif()
  # The Python package, moved there, still loads the library of its own package
  # (not in a sanitizer build: its library loads only into a program that starts
  # with the sanitizer's runtime).
  if(NOT SANITIZED)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PLOTVANE_LIBRARY
        PYTHONPATH=${OUT}/unpacked/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1
        ${PYTHON} -c "import os, plotvane; print(os.path.realpath(plotvane.library_path))"
      RESULT_VARIABLE rc OUTPUT_VARIABLE loaded ERROR_VARIABLE loaded)
    get_filename_component(unpacked ${OUT}/unpacked REALPATH)
    string(FIND "${loaded}" "${unpacked}/usr/lib/" at)
    if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
      message(FATAL_ERROR "the packaged Python package loads another library:\n${loaded}")
    endif()
  endif()
  # The copyright file, machine-readable: Plotvane under the MIT licence, the face
  # compiled into the library under the OFL, each licence's text in full.
  file(READ ${OUT}/unpacked/usr/share/doc/plotvane/copyright copyright)
  expect_match("${copyright}"
    "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
    "copyright")
  expect_match("${copyright}" "\n\nFiles: \\*\nCopyright: the Plotvane authors\nLicense: Expat\n"
    "copyright")
  expect_match("${copyright}" "\nFiles: [^\n]*LiberationSans-Regular\\.ttf\n([^\n]+\n)*License: OFL-1\\.1\n"
    "copyright")
  foreach(text IN ITEMS
      "\n\nLicense: Expat\n Permission is hereby granted, free of charge,"
      " OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n SOFTWARE\\.\n"
      "\n\nLicense: OFL-1\\.1\n SIL OPEN FONT LICENSE Version 1\\.1"
      " DEALINGS IN THE FONT SOFTWARE\\.\n$")
    expect_match("${copyright}" "${text}" "copyright")
  endforeach()
  # Folders every user can enter, files every user can read.
  string(REGEX MATCHALL "(^|\n)[^ ]+" modes "${contents}")
  foreach(mode IN LISTS modes)
    string(STRIP "${mode}" mode)
    if(NOT mode MATCHES "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$")
      message(FATAL_ERROR "mode ${mode} in the package:\n${contents}")
    endif()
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
      lib/Plotvane\\.def include/plotvane/plotvane\\.h README\\.txt LICENSE\\.txt
      licenses/gcc-mingw-w64-base\\.txt licenses/mingw-w64-common\\.txt)
    expect_match("${contents}" "(^|\n)${top}/${entry}\n" "zip contents")
  endforeach()
  if(contents MATCHES "\\.exe\n")
    message(FATAL_ERROR "programs in the package:\n${contents}")
  endif()
  # The Python package is the Linux library's (fcntl, libPlotvane.so.1).
  if(contents MATCHES "python|\\.py\n")
    message(FATAL_ERROR "Python files in the package:\n${contents}")
  endif()
endif()
message(STATUS "${package}: as expected")
