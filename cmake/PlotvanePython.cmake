# SPDX-License-Identifier: MIT
# The Python package plotvane and its core library, libplotvane_front.so (the
# command's sources behind a C interface, cli/front), which it loads from beside its
# own files. Installation (component "python") puts both into a Python site directory.
#
#   PLOTVANE_INSTALL_PYTHON      install the package (ON)
#   PLOTVANE_PYTHON_EXECUTABLE   the interpreter whose site directory is used
#                                (Debian's /usr/bin/python3 when present)
#   PLOTVANE_PYTHON_SITEDIR      the site directory, relative to the install prefix
#                                or absolute; by default the interpreter's site
#                                directory under CMAKE_INSTALL_PREFIX
#                                (lib/python3/dist-packages for /usr on Debian,
#                                lib/python3.X/dist-packages for /usr/local)
# The core is a POSIX library, built with the command.
if(TARGET plotvane_cli)
  add_subdirectory(${PROJECT_SOURCE_DIR}/cli/front ${PROJECT_BINARY_DIR}/cli/front)
endif()

option(PLOTVANE_INSTALL_PYTHON "Install the Python package plotvane" ON)
if(NOT PLOTVANE_INSTALL_PYTHON OR NOT TARGET plotvane_front)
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

install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/plotvane
  DESTINATION ${PLOTVANE_PYTHON_SITEDIR} COMPONENT python
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
install(TARGETS plotvane_front LIBRARY DESTINATION ${PLOTVANE_PYTHON_SITEDIR}/plotvane COMPONENT python)
