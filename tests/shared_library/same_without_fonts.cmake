# SPDX-License-Identifier: MIT
# Draws the same chart twice, once as the machine is and once with no font
# configuration at all (an empty fontconfig file, no font directories, no home), and
# requires the two pictures to be the same bytes.
#   cmake -DPROGRAM=draw_chart -DDIR=scratch -P same_without_fonts.cmake
set(empty ${DIR}/no-fonts)
file(REMOVE_RECURSE ${empty})
file(MAKE_DIRECTORY ${empty}/home ${empty}/fonts)
file(WRITE ${empty}/fonts.conf "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n")
execute_process(COMMAND ${PROGRAM} ${DIR}/with_fonts.bmp RESULT_VARIABLE first)
execute_process(COMMAND ${CMAKE_COMMAND} -E env
    FONTCONFIG_FILE=${empty}/fonts.conf FONTCONFIG_PATH=${empty}/fonts
    HOME=${empty}/home XDG_CONFIG_HOME=${empty}/home XDG_DATA_HOME=${empty}/home
    XDG_DATA_DIRS=${empty}/fonts FREETYPE_PROPERTIES=truetype:interpreter-version=35
    ${PROGRAM} ${DIR}/without_fonts.bmp
  RESULT_VARIABLE second)
if(NOT first EQUAL 0 OR NOT second EQUAL 0)
  message(FATAL_ERROR "drawing failed: ${first} / ${second}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DIR}/with_fonts.bmp ${DIR}/without_fonts.bmp
  RESULT_VARIABLE differ)
file(REMOVE_RECURSE ${empty} ${DIR}/with_fonts.bmp ${DIR}/without_fonts.bmp)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the picture drawn without fonts differs from the one drawn with them")
endif()
