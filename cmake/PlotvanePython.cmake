# Installation of the Python package plotvane (install component "python"): the
# package files into a Python site directory, and _location.py, which tells the
# package where the library lies relative to itself, so that a staged, moved or
# packaged install (DESTDIR, --prefix, a .deb) loads its own library.
#
#   PLOTVANE_INSTALL_PYTHON      install the package (ON)
#   PLOTVANE_PYTHON_EXECUTABLE   the interpreter whose site directory is used
#                                (Debian's /usr/bin/python3 when present)
#   PLOTVANE_PYTHON_SITEDIR      the site directory, relative to the install prefix
#                                or absolute; by default the interpreter's site
#                                directory under CMAKE_INSTALL_PREFIX
#                                (lib/python3/dist-packages for /usr on Debian,
#                                lib/python3.X/dist-packages for /usr/local)
option(PLOTVANE_INSTALL_PYTHON "Install the Python package plotvane" ON)
if(NOT PLOTVANE_INSTALL_PYTHON)
  return()
endif()

find_program(PLOTVANE_PYTHON_EXECUTABLE NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PLOTVANE_PYTHON_EXECUTABLE NAMES python3)
if(NOT DEFINED PLOTVANE_PYTHON_SITEDIR)
  set(_plotvane_site lib/python3/dist-packages)
  if(PLOTVANE_PYTHON_EXECUTABLE)
    execute_process(
      COMMAND ${PLOTVANE_PYTHON_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/python_site_dir.py ${CMAKE_INSTALL_PREFIX}
      OUTPUT_VARIABLE _plotvane_found RESULT_VARIABLE _plotvane_result
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_plotvane_result EQUAL 0 AND NOT _plotvane_found STREQUAL "")
      set(_plotvane_site ${_plotvane_found})
    endif()
  endif()
  set(PLOTVANE_PYTHON_SITEDIR ${_plotvane_site} CACHE PATH
    "Python site directory for the plotvane package, relative to the install prefix or absolute")
endif()

foreach(_plotvane_dir IN ITEMS PLOTVANE_PYTHON_SITEDIR CMAKE_INSTALL_LIBDIR)
  if(IS_ABSOLUTE "${${_plotvane_dir}}")
    set(_plotvane_full_${_plotvane_dir} "${${_plotvane_dir}}")
  else()
    set(_plotvane_full_${_plotvane_dir} "${CMAKE_INSTALL_PREFIX}/${${_plotvane_dir}}")
  endif()
endforeach()
file(RELATIVE_PATH _plotvane_library_dir
  "${_plotvane_full_PLOTVANE_PYTHON_SITEDIR}/plotvane" "${_plotvane_full_CMAKE_INSTALL_LIBDIR}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/_location.py CONTENT
  "# Written by the install: where libPlotvane.so.1 lies, relative to this package.\nLIBRARY_DIR = \"@_plotvane_library_dir@\"\n"
  @ONLY)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/plotvane
  DESTINATION ${PLOTVANE_PYTHON_SITEDIR} COMPONENT python
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/python/_location.py
  DESTINATION ${PLOTVANE_PYTHON_SITEDIR}/plotvane COMPONENT python)
