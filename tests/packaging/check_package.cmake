# SPDX-License-Identifier: MIT
# Checks what the package made by make_package.cmake holds.
# -DOUT -DARCH (amd64, win64 or win32) [-DDPKG_DEB -DPYTHON -DSANITIZED -DMULTIARCH
# for the .debs, -DPACKAGE for the zip]
cmake_policy(VERSION 3.25)
set(package ${OUT}/${PACKAGE})

function(expect_match text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no match for '${pattern}' in:\n${text}")
  endif()
endfunction()

if(ARCH STREQUAL "amd64")
  # What each package holds, its control fields and its dependencies (as dpkg-shlibdeps
  # finds them from what its programs and libraries link).
  set(lib usr/lib/${MULTIARCH})
  set(version "1\\.0\\.0\\.1")
  set(libplotvane1_section libs)
  set(libplotvane1_depends libc6 libfreetype6 libstdc\\+\\+6)
  set(libplotvane1_entries
    "./${lib}/libPlotvane\\.so\\.1\\.0\\.0\\.1\n"
    "./${lib}/libPlotvane\\.so\\.1 -> libPlotvane\\.so\\.1\\.0\\.0\\.1\n"
    "./usr/share/doc/libplotvane1/LiberationSans-OFL-1\\.1\\.txt\n")
  set(libplotvane-dev_section libdevel)
  set(libplotvane-dev_depends "libplotvane1 \\(= ${version}\\)")
  set(libplotvane-dev_entries
    "./${lib}/libPlotvane\\.so -> libPlotvane\\.so\\.1\n"
    "./usr/include/plotvane/plotvane\\.h\n"
    "./${lib}/pkgconfig/plotvane\\.pc\n"
    "./${lib}/cmake/Plotvane/PlotvaneConfig\\.cmake\n"
    "./${lib}/cmake/Plotvane/PlotvaneConfigVersion\\.cmake\n"
    "./${lib}/cmake/Plotvane/PlotvaneTargets\\.cmake\n")
  set(plotvane_section graphics)
  set(plotvane_depends libc6 libfreetype6 libdeflate0 libmicrohttpd12)
  set(plotvane_entries
    "./usr/bin/plotvane\n"
    "./usr/share/man/man1/plotvane\\.1\\.gz\n"
    "./usr/share/man/man1/plotvane-serve\\.1\\.gz\n"
    "./usr/lib/systemd/system/plotvane\\.service\n"
    "./usr/share/doc/plotvane/README\\.md\n")
  set(python3-plotvane_section python)
  set(python3-plotvane_depends python3 libc6 libfreetype6 libdeflate0)
  set(python3-plotvane_entries
    "./usr/lib/python3/dist-packages/plotvane/__init__\\.py\n"
    "./usr/lib/python3/dist-packages/plotvane/libplotvane_front\\.so\\.1\n")
  set(all_contents "")
  foreach(name IN ITEMS libplotvane1 libplotvane-dev plotvane python3-plotvane)
    set(package ${OUT}/${name}_1.0.0.1_amd64.deb)
    execute_process(COMMAND ${DPKG_DEB} --info ${package} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-deb --info ${package} failed")
    endif()
    execute_process(COMMAND ${DPKG_DEB} --contents ${package} OUTPUT_VARIABLE contents)
    string(APPEND all_contents "${contents}")
    expect_match("${info}" "\n Package: ${name}\n" "${name} control")
    expect_match("${info}" "\n Version: ${version}\n" "${name} control")
    expect_match("${info}" "\n Architecture: amd64\n" "${name} control")
    expect_match("${info}" "\n Section: ${${name}_section}\n" "${name} control")
    foreach(dep IN LISTS ${name}_depends)
      expect_match("${info}" "\n Depends: ([^\n]*, )?${dep}( \\([^)]+\\))?(,|\n)" "${name} dependencies")
    endforeach()
    foreach(entry IN ITEMS ${${name}_entries}
        "./usr/share/doc/${name}/copyright\n" "./usr/share/doc/${name}/changelog\\.gz\n")
      expect_match("${contents}" " ${entry}" "${name} contents")
    endforeach()
    # The copyright file, machine-readable: Plotvane under the MIT licence, the face
    # compiled into the library (and into the command and the Python core) under the
    # OFL, each licence's text in full.
    file(READ ${OUT}/unpacked/${name}_1.0.0.1_amd64/usr/share/doc/${name}/copyright copyright)
    expect_match("${copyright}"
      "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
      "${name} copyright")
    expect_match("${copyright}" "\n\nFiles: \\*\nCopyright: the Plotvane authors\nLicense: Expat\n"
      "${name} copyright")
    expect_match("${copyright}" "\nFiles: [^\n]*LiberationSans-Regular\\.ttf\n([^\n]+\n)*License: OFL-1\\.1\n"
      "${name} copyright")
    foreach(text IN ITEMS
        "\n\nLicense: Expat\n Permission is hereby granted, free of charge,"
        " OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n SOFTWARE\\.\n"
        "\n\nLicense: OFL-1\\.1\n SIL OPEN FONT LICENSE Version 1\\.1"
        " DEALINGS IN THE FONT SOFTWARE\\.\n$")
      expect_match("${copyright}" "${text}" "${name} copyright")
    endforeach()
    # The library draws with its built-in face and needs no font configuration.
    if(info MATCHES "libfontconfig")
      message(FATAL_ERROR "${name} depends on fontconfig:\n${info}")
    endif()
    # No maintainer scripts: dpkg runs ldconfig through the library's trigger.
    if(info MATCHES "\n +[0-9]+ bytes, +[0-9]+ lines +\\*? *(postinst|postrm|preinst|prerm) ")
      message(FATAL_ERROR "${name} has maintainer scripts:\n${info}")
    endif()
  endforeach()
  # The runtime library's shlibs, symbols and trigger files.
  execute_process(COMMAND ${DPKG_DEB} --info ${OUT}/libplotvane1_1.0.0.1_amd64.deb shlibs
    OUTPUT_VARIABLE shlibs)
  expect_match("${shlibs}" "^libPlotvane 1 libplotvane1 \\(>= ${version}\\)\n$" "libplotvane1 shlibs")
  execute_process(COMMAND ${DPKG_DEB} --info ${OUT}/libplotvane1_1.0.0.1_amd64.deb triggers
    OUTPUT_VARIABLE triggers)
  expect_match("${triggers}" "\nactivate-noawait ldconfig\n" "libplotvane1 triggers")
  # Every file in one package only (dpkg refuses to install two that share one);
  # folders are shared.
  string(REGEX MATCHALL "\n[^d][^\n]* \\./[^\n]*" files "\n${all_contents}")
  set(seen "")
  foreach(file IN LISTS files)
    string(REGEX REPLACE "^.* (\\./[^ ]+)( -> .*)?$" "\\1" path "${file}")
    if(path IN_LIST seen)
      message(FATAL_ERROR "${path} is in two packages")
    endif()
    list(APPEND seen ${path})
  endforeach()
  # Debian's interpreters all read lib/python3/dist-packages; a folder of one Python
  # version is left behind by the next.
  if(all_contents MATCHES "/python3\\.[0-9]+/")
    message(FATAL_ERROR "a Python version's own folder in a package:\n${all_contents}")
  endif()
  # The Python package, moved there, still loads the core of its own package (not in
  # a sanitizer build: its core loads only into a program that starts with the
  # sanitizer's runtime).
  if(NOT SANITIZED)
    set(site ${OUT}/unpacked/python3-plotvane_1.0.0.1_amd64/usr/lib/python3/dist-packages)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PLOTVANE_FRONT_LIBRARY
        PYTHONPATH=${site} PYTHONDONTWRITEBYTECODE=1
        ${PYTHON} -c "import os, plotvane; print(os.path.realpath(plotvane.library_path))"
      RESULT_VARIABLE rc OUTPUT_VARIABLE loaded ERROR_VARIABLE loaded)
    get_filename_component(site ${site} REALPATH)
    string(FIND "${loaded}" "${site}/" at)
    if(NOT rc EQUAL 0 OR NOT at EQUAL 0)
      message(FATAL_ERROR "the packaged Python package loads another core:\n${loaded}")
    endif()
  endif()
  # Folders every user can enter, files every user can read.
  string(REGEX MATCHALL "(^|\n)[^ ]+" modes "${all_contents}")
  foreach(mode IN LISTS modes)
    string(STRIP "${mode}" mode)
    if(NOT mode MATCHES "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$")
      message(FATAL_ERROR "mode ${mode} in a package:\n${all_contents}")
    endif()
  endforeach()
  # The static core and the tests stay in the build tree.
  if(all_contents MATCHES "plotvane_core|plotvane_tests")
    message(FATAL_ERROR "build-only files in a package:\n${all_contents}")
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
      licenses/gcc-mingw-w64-base\\.txt licenses/mingw-w64-common\\.txt
      examples/csharp/Plotvane\\.cs examples/csharp/Sales\\.cs examples/vba/Plotvane\\.bas)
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
message(STATUS "the packages hold what they should")
