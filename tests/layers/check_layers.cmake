# SPDX-License-Identifier: MIT
# Fails when a source of the library includes a header of a higher layer.
#
#   cmake -DSOURCE_DIR=<src> -P check_layers.cmake
#
# The folders of SOURCE_DIR, from the top: entry (ChartToBmp), output (the picture's
# targets and files), render (the drawing steps), chart (CChart and its layout), gdi
# and text (the drawing surface and its text, which call each other), framework (the
# stand-ins the chart classes are written against), os (the system's services). A file
# may include its own layer and those below it, and the public header; any other
# include of a project header, or a folder not named here, is an error.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -P check_layers.cmake")
endif()

set(_rank_entry 6)
set(_rank_output 5)
set(_rank_render 4)
set(_rank_chart 3)
set(_rank_gdi 2)
set(_rank_text 2)
set(_rank_framework 1)
set(_rank_os 0)
set(_rank_plotvane 99)  # the public header, plotvane/plotvane.h, which any layer may use

file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(_errors "")
foreach(_file IN LISTS _files)
  string(REGEX MATCH "^[^/]+" _layer "${_file}")
  if(NOT DEFINED _rank_${_layer} OR _layer STREQUAL "plotvane")
    string(APPEND _errors "\n  ${_file}: folder '${_layer}' belongs to no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" _header "${_line}")
    string(REGEX MATCH "^[^/]+/" _folder "${_header}")
    string(REGEX REPLACE "/$" "" _folder "${_folder}")
    if(_folder STREQUAL "" OR NOT DEFINED _rank_${_folder})
      string(APPEND _errors "\n  ${_file}: \"${_header}\" is no header of a layer")
    elseif(_folder STREQUAL "plotvane")
      continue()
    elseif(_rank_${_folder} GREATER _rank_${_layer})
      string(APPEND _errors "\n  ${_file}: ${_layer} includes \"${_header}\" of a higher layer")
    endif()
  endforeach()
endforeach()
if(_errors)
  message(FATAL_ERROR "includes that break the layers:${_errors}")
endif()
list(LENGTH _files _count)
message(STATUS "${_count} sources keep to their layers")
