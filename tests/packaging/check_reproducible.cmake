# SPDX-License-Identifier: MIT
# Builds the packages a second time, from a copy of the sources in another folder,
# in another build folder, under another umask, and compares them byte for byte
# with those Packaging.Make made from this build (the same SOURCE_DATE_EPOCH): no
# build path, time or order of the disk may reach a shipped file. Only what the
# packages hold is built (no tests). On a difference, the files that differ are
# named.
# -DSOURCE -DBUILD=this build -DOUT -DFIRST=the first packages' folder -DPACKAGES
# -DEPOCH -DCPACK -DGENERATOR [-DDPKG_DEB]
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
get_filename_component(build_real ${BUILD} REALPATH)
# The sources as they stand, without build trees or the repository.
file(GLOB top RELATIVE ${SOURCE} ${SOURCE}/* ${SOURCE}/.[a-z]*)
foreach(entry IN LISTS top)
  get_filename_component(real ${SOURCE}/${entry} REALPATH)
  if(entry MATCHES "^(build.*|out|\\.git|\\.cache|dist)$" OR real STREQUAL build_real)
    continue()
  endif()
  file(COPY ${SOURCE}/${entry} DESTINATION ${OUT}/source
    PATTERN __pycache__ EXCLUDE PATTERN "*.egg-info" EXCLUDE)
endforeach()

# This build's own choices, read from its cache.
file(STRINGS ${BUILD}/CMakeCache.txt cache REGEX
  "^(CMAKE_BUILD_TYPE|CMAKE_TOOLCHAIN_FILE|PLOTVANE_WERROR|PLOTVANE_SANITIZE|PLOTVANE_FACE_FILE|PLOTVANE_INSTALL_PYTHON|PLOTVANE_PACKAGE_CONTACT):")
set(options -DPLOTVANE_BUILD_TESTS=OFF -DPLOTVANE_BUILD_BENCH=OFF)
foreach(line IN LISTS cache)
  string(REGEX MATCH "^([A-Z_]+):[A-Z]+=(.*)$" _ "${line}")
  set(value "${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_1 STREQUAL "CMAKE_TOOLCHAIN_FILE")
    string(REPLACE "${SOURCE}" "${OUT}/source" value "${value}")
  endif()
  list(APPEND options "-D${CMAKE_MATCH_1}=${value}")
endforeach()
set(jobs 4)
if("$ENV{PLOTVANE_JOBS}" MATCHES "^[1-4]$")
  set(jobs $ENV{PLOTVANE_JOBS})
endif()
include(${CMAKE_CURRENT_LIST_DIR}/run_step.cmake)
run("configure" ${CMAKE_COMMAND} -S ${OUT}/source -B ${OUT}/build -G ${GENERATOR} ${options})
run("build" ${CMAKE_COMMAND} --build ${OUT}/build -j ${jobs})
run("cpack" ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${EPOCH}
  sh -c "umask 022 && exec \"$0\" \"$@\"" ${CPACK} --config ${OUT}/build/CPackConfig.cmake
  -B ${OUT}/packages)

set(differing "")
foreach(package IN LISTS PACKAGES)
  if(NOT EXISTS ${OUT}/packages/${package})
    message(FATAL_ERROR "the second build made no ${package}")
  endif()
  file(SHA256 ${FIRST}/${package} first)
  file(SHA256 ${OUT}/packages/${package} second)
  if(first STREQUAL second)
    message(STATUS "${package}: the same bytes from both builds")
    continue()
  endif()
  # Which of its files differ, unpacked side by side.
  foreach(side IN ITEMS first second)
    if(side STREQUAL "first")
      set(from ${FIRST}/${package})
    else()
      set(from ${OUT}/packages/${package})
    endif()
    file(MAKE_DIRECTORY ${OUT}/unpacked/${side}/${package})
    if(package MATCHES "\\.deb$")
      execute_process(COMMAND ${DPKG_DEB} -R ${from} ${OUT}/unpacked/${side}/${package})
    else()
      execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${from}
        WORKING_DIRECTORY ${OUT}/unpacked/${side}/${package})
    endif()
  endforeach()
  execute_process(COMMAND diff -rq first/${package} second/${package}
    WORKING_DIRECTORY ${OUT}/unpacked OUTPUT_VARIABLE files)
  if(files STREQUAL "")
    set(files "  the same files: the archive itself differs (times, order or owners)\n")
  endif()
  string(APPEND differing "${package}:\n${files}")
endforeach()
if(NOT differing STREQUAL "")
  message(FATAL_ERROR "two builds made different packages (in ${OUT}):\n${differing}")
endif()
