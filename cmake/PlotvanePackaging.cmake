# cpack: on Linux plotvane_1.0.0.1_amd64.deb (what the install rules install, its
# dependencies found by dpkg-shlibdeps); on Windows Plotvane-1.0.0.1-win64.zip or
# -win32.zip (the DLL, its import libraries for MinGW and MSVC, the .def, the header,
# a README with a C example, and the licences of the runtimes linked into the DLL).
set(CPACK_PACKAGE_VENDOR "Plotvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Plotvane developers <plotvane@localhost>")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_plotvane_arch win32)
  else()
    set(_plotvane_arch win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Plotvane)
  set(CPACK_PACKAGE_FILE_NAME Plotvane-${PROJECT_VERSION}-${_plotvane_arch})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES ${CMAKE_BINARY_DIR}/src/Plotvane.lib ${CMAKE_BINARY_DIR}/src/Plotvane.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
    DESTINATION . RENAME README.txt COMPONENT development)
  # The DLL carries libgcc, libstdc++ and winpthread inside it.
  foreach(_doc IN ITEMS gcc-mingw-w64-base mingw-w64-common)
    if(EXISTS /usr/share/doc/${_doc}/copyright)
      install(FILES /usr/share/doc/${_doc}/copyright DESTINATION licenses
        RENAME ${_doc}.txt COMPONENT runtime)
    endif()
  endforeach()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME plotvane)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/plotvane COMPONENT development)
  # plotvane serve as a service, installed but not enabled (packaging/plotvane.service).
  if(TARGET plotvane)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/plotvane.service DESTINATION lib/systemd/system COMPONENT runtime)
  endif()
endif()
include(CPack)
