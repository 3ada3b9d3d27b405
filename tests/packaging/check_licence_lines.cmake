# SPDX-License-Identifier: MIT
# Every source, build and script file of the tree names its licence in an SPDX line
# among its first three lines. Data, prose and licence texts are left out.
file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/* ${ROOT}/include/* ${ROOT}/app/* ${ROOT}/cli/* ${ROOT}/serve/* ${ROOT}/tests/* ${ROOT}/bench/*
  ${ROOT}/cmake/* ${ROOT}/scripts/* ${ROOT}/python/* ${ROOT}/examples/* ${ROOT}/packaging/*
  ${ROOT}/.ci/*)
list(APPEND files CMakeLists.txt pyproject.toml setup.py)
set(missing)
foreach(file IN LISTS files)
  if(file MATCHES "(^|/)(__pycache__|\\.mypy_cache|build[^/]*)/" OR file MATCHES "^tests/(data|fuzz/corpus)/")
    continue()
  endif()
  get_filename_component(name ${file} NAME)
  # Prose made from a template (the zip's README) is prose.
  if(name MATCHES "\\.(txt|md)\\.in$")
    continue()
  endif()
  if(NOT (name MATCHES "\\.(cpp|h|c|py|cmake|in|map|1|toml|ini|sh|service|html|js|css|cs|bas)$"
          OR name STREQUAL "CMakeLists.txt" OR file MATCHES "^(scripts|\\.ci)/"))
    continue()
  endif()
  if(NOT EXISTS ${ROOT}/${file})
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: MIT")
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "no SPDX line in the first three lines of:\n  ${shown}")
endif()
