# SPDX-License-Identifier: MIT
# One step of the consumer test, chosen by STEP:
#   install       cmake --install the build tree into STAGE and check what is there;
#   find_package  configure and build examples/consumer with CMAKE_PREFIX_PATH=STAGE;
#   pkg_config    compile examples/consumer/consumer.c with the flags of plotvane.pc.
# The last two run the programs and check the BMP files they write.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${line}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# A 24-bit bottom-up BMP of width x height whose sizes agree with its length.
function(check_bmp path width height)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "no picture at ${path}")
  endif()
  file(SIZE "${path}" size)
  file(READ "${path}" header LIMIT 54 HEX)
  foreach(field IN ITEMS "type:0:2" "fileSize:2:4" "offset:10:4" "infoSize:14:4" "width:18:4" "height:22:4"
                         "bits:28:2" "compression:30:4")
    string(REPLACE ":" ";" parts "${field}")
    list(GET parts 0 name)
    list(GET parts 1 at)
    list(GET parts 2 bytes)
    set(value 0)
    math(EXPR last "${bytes} - 1")
    foreach(i RANGE ${last} 0 -1)
      math(EXPR pos "(${at} + ${i}) * 2")
      string(SUBSTRING "${header}" ${pos} 2 byte)
      math(EXPR value "${value} * 256 + 0x${byte}")
    endforeach()
    set(bmp_${name} ${value})
  endforeach()
  math(EXPR stride "(${width} * 3 + 3) / 4 * 4")
  math(EXPR expected "54 + ${stride} * ${height}")
  if(NOT bmp_type EQUAL 19778 OR NOT bmp_fileSize EQUAL size OR NOT size EQUAL expected OR
     NOT bmp_offset EQUAL 54 OR NOT bmp_infoSize EQUAL 40 OR NOT bmp_width EQUAL width OR
     NOT bmp_height EQUAL height OR NOT bmp_bits EQUAL 24 OR NOT bmp_compression EQUAL 0)
    message(FATAL_ERROR "${path}: type ${bmp_type}, size ${bmp_fileSize} of ${size} (expected ${expected}), "
                        "offset ${bmp_offset}, header ${bmp_infoSize}, ${bmp_width}x${bmp_height} (expected "
                        "${width}x${height}), ${bmp_bits} bits, compression ${bmp_compression}")
  endif()
endfunction()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE} -fno-omit-frame-pointer")
endif()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${STAGE}")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGE}")
  file(GLOB_RECURSE installed RELATIVE "${STAGE}" LIST_DIRECTORIES false "${STAGE}/*")
  foreach(required IN ITEMS include/plotvane/plotvane.h bin/plotvane
                            ${LIBDIR}/cmake/Plotvane/PlotvaneConfig.cmake
                            ${LIBDIR}/cmake/Plotvane/PlotvaneConfigVersion.cmake
                            ${LIBDIR}/cmake/Plotvane/PlotvaneTargets.cmake)
    if(NOT EXISTS "${STAGE}/${required}")
      message(FATAL_ERROR "not installed: ${required}\ninstalled: ${installed}")
    endif()
  endforeach()
  file(GLOB libraries "${STAGE}/${LIBDIR}/libPlotvane.so*")
  file(GLOB pc "${STAGE}/${LIBDIR}/pkgconfig/plotvane.pc")
  list(LENGTH libraries count)
  if(NOT count EQUAL 3 OR NOT pc)
    message(FATAL_ERROR "expected libPlotvane.so, .so.1 and .so.1.0.0.1 and plotvane.pc\ninstalled: ${installed}")
  endif()
  foreach(unwanted IN ITEMS plotvane_core plotvane_cli plotvane_tests gtest)
    if(installed MATCHES "${unwanted}")
      message(FATAL_ERROR "installed by mistake: ${unwanted}\ninstalled: ${installed}")
    endif()
  endforeach()
  run("${STAGE}/bin/plotvane" --version)
  if(NOT run_output STREQUAL "plotvane 1.0.0.1\nInput Dataset Build Chart Save Bitmap File\n")
    message(FATAL_ERROR "the installed command says: ${run_output}")
  endif()

elseif(STEP STREQUAL "find_package")
  set(build "${WORK}/find_package")
  file(REMOVE_RECURSE "${build}")
  run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${build}" -G "${GENERATOR}"
      "-DCMAKE_PREFIX_PATH=${STAGE}" "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
      "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror ${flags}"
      "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror ${flags}")
  run(${CMAKE_COMMAND} --build "${build}")
  run("${build}/consumer" "${build}/c.bmp")
  check_bmp("${build}/c.bmp" 320 240)
  run("${build}/consumer_cpp" "${build}/cpp.bmp")
  check_bmp("${build}/cpp.bmp" 480 360)

elseif(STEP STREQUAL "pkg_config")
  if(NOT PKG_CONFIG)
    message(FATAL_ERROR "pkg-config is not installed")
  endif()
  set(build "${WORK}/pkg_config")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}")
  file(GLOB pc "${STAGE}/${LIBDIR}/pkgconfig/plotvane.pc")
  get_filename_component(pcdir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pcdir}")
  run(${PKG_CONFIG} --modversion plotvane)
  if(NOT run_output STREQUAL "1.0.0.1\n")
    message(FATAL_ERROR "plotvane.pc gives version ${run_output}")
  endif()
  run(${PKG_CONFIG} --variable=libdir plotvane)
  string(STRIP "${run_output}" libdir)
  run(${PKG_CONFIG} --cflags --libs plotvane)
  separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
  separate_arguments(extra UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${extra} "${CONSUMER_DIR}/consumer.c" ${pc_flags}
      -o "${build}/consumer")
  set(ENV{LD_LIBRARY_PATH} "${libdir}")
  run("${build}/consumer" "${build}/c.bmp")
  check_bmp("${build}/c.bmp" 320 240)

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
