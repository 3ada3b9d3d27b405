# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of every package, the
# .debs and the zips alike, last, just before it is packed: what makes two builds of
# the same sources give the same bytes, and what keeps the packager's umask out.
#   - every folder 0755: cpack makes them with the umask of whoever packages, and a
#     umask of 077 would make the installed files unreachable to other users;
#   - with SOURCE_DATE_EPOCH set, every file, link and folder takes that time: the
#     files' own times are those of a checkout or a build, which differ between two
#     folders (Debian clamps to it; a checkout's times would still differ below it).
set(directory_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(entry IN ITEMS ${CPACK_TEMPORARY_DIRECTORY} LISTS entries)
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    file(CHMOD ${entry} PERMISSIONS ${directory_mode})
  endif()
endforeach()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not seconds since 1970")
  endif()
  execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec
      touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot set the staged files' times:\n${err}")
  endif()
endif()
