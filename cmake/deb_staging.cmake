# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the trees staged for the .debs, one a
# component, before they are packed: what Debian asks of each package beyond what the
# install rules give.
#   - the Python package goes to lib/python3/dist-packages, which every Debian
#     interpreter reads, from the folder of the one Python version found at configure
#     time (lib/python3.X/...-packages), which the next version would leave behind;
#     whatever lies there moves as a whole, to a folder as deep, so paths relative to
#     it still hold;
#   - manual pages are compressed (gzip -9n: no name, no time stamp);
#   - usr/share/doc/<package>/ holds what the install rules put in share/doc/plotvane,
#     the copyright file (every package's, the same) and changelog.gz, the changelog
#     a native package carries.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# What is made here gets the modes of the install rules, whatever the umask.
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

function(gzip file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

# SOURCE_DATE_EPOCH, when set, gives the date (a reproducible build).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(root ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX})
  if(NOT package OR NOT IS_DIRECTORY ${root})
    message(FATAL_ERROR "component ${component}: no package name or no staged tree at ${root}")
  endif()

  set(debian_site ${root}/lib/python3/dist-packages)
  file(GLOB versioned_sites LIST_DIRECTORIES true
    ${root}/lib/python3.*/dist-packages ${root}/lib/python3.*/site-packages
    ${root}/lib64/python3.*/dist-packages ${root}/lib64/python3.*/site-packages)
  foreach(site IN LISTS versioned_sites)
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${site} ${site}/*)
    foreach(entry IN LISTS entries)
      if(EXISTS ${debian_site}/${entry})
        message(FATAL_ERROR "${debian_site}/${entry} exists already")
      endif()
      file(MAKE_DIRECTORY ${debian_site})
      file(RENAME ${site}/${entry} ${debian_site}/${entry})
    endforeach()
    # The emptied folders go too.
    file(REMOVE_RECURSE ${site})
    get_filename_component(version_dir ${site} DIRECTORY)
    file(GLOB left LIST_DIRECTORIES true ${version_dir}/*)
    if(left STREQUAL "")
      file(REMOVE_RECURSE ${version_dir})
    endif()
  endforeach()

  file(GLOB manual_pages ${root}/share/man/man*/* ${root}/share/man/*/man*/*)
  foreach(page IN LISTS manual_pages)
    if(NOT page MATCHES "\\.gz$" AND NOT IS_SYMLINK ${page})
      gzip(${page})
    endif()
  endforeach()

  set(doc ${root}/share/doc/${package})
  if(NOT package STREQUAL "plotvane" AND IS_DIRECTORY ${root}/share/doc/plotvane)
    file(RENAME ${root}/share/doc/plotvane ${doc})
  endif()
  file(MAKE_DIRECTORY ${doc})
  if(NOT EXISTS ${doc}/copyright)
    file(COPY_FILE ${CPACK_PLOTVANE_COPYRIGHT} ${doc}/copyright)
    file(CHMOD ${doc}/copyright PERMISSIONS ${file_mode})
  endif()
  set(changelog ${doc}/changelog)
  file(WRITE ${changelog}
    "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${CPACK_PACKAGE_VERSION}, packaged by cpack.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
  gzip(${changelog})
  file(CHMOD ${changelog}.gz PERMISSIONS ${file_mode})
endforeach()
