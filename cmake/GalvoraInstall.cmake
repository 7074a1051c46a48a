# The install layout and the Debian package.
#
#   bin/galvora, bin/galvora-sim, bin/galvora-try
#   lib/galvora/      engine, support library, chamber drivers (private), and
#                     for the try-out the chamber simulator and, in gpibsim/,
#                     the simulated GPIB bus's library: that folder is on no
#                     run path, so only the try-out loads it, by its path
#   share/galvora/    help, chamber .set files, tips
#   share/applications/galvora.desktop, share/icons/hicolor/scalable/apps/galvora.svg
#   share/man/man1/   the manual pages of the three programs (gzip -9n)
#   share/doc/galvora/copyright, changelog.gz
#
# The program finds its library and share folders at these paths relative
# to its own folder (platform/ProgramFolders.h), and its run path names the
# same library folder, so the layout works under any prefix and nothing is
# looked up through the environment. The paths are fixed rather than taken
# from GNUInstallDirs, whose library folder changes with the prefix.
#
# The installed targets are linked with their install run path already in
# the build tree (BUILD_WITH_INSTALL_RPATH): none of them loads a library of
# the build tree through its run path (the program opens the engine by its
# full path), and a build run path CMake rewrites at install is padded with
# empty entries, which the loader takes for the current folder, so a library
# planted in the working folder would be loaded in place of the system's.
set(GALVORA_INSTALL_BINDIR bin)
set(GALVORA_INSTALL_LIBDIR lib/galvora)
set(GALVORA_INSTALL_FILESDIR share/galvora)
set(GALVORA_RELATIVE_LIBDIR ../${GALVORA_INSTALL_LIBDIR})
set(GALVORA_RELATIVE_FILESDIR ../${GALVORA_INSTALL_FILESDIR})

function(galvora_install_layout)
  set_target_properties(galvora PROPERTIES INSTALL_RPATH "$ORIGIN/${GALVORA_RELATIVE_LIBDIR}" BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS galvora RUNTIME DESTINATION ${GALVORA_INSTALL_BINDIR})
  foreach(tool galvora-sim galvora-try)
    if(TARGET ${tool})
      set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${GALVORA_RELATIVE_LIBDIR}" BUILD_WITH_INSTALL_RPATH ON)
      install(TARGETS ${tool} RUNTIME DESTINATION ${GALVORA_INSTALL_BINDIR})
    endif()
  endforeach()
  # The chamber drivers and their settings files: those drivers/CMakeLists.txt
  # lists (galvora_chamber_driver).
  get_property(chamber_drivers GLOBAL PROPERTY GALVORA_CHAMBER_DRIVERS)
  get_property(chamber_settings GLOBAL PROPERTY GALVORA_CHAMBER_SETTINGS)
  foreach(lib galvoracontrol galvorasupport ${chamber_drivers})
    if(TARGET ${lib})
      set_target_properties(${lib} PROPERTIES INSTALL_RPATH "$ORIGIN" BUILD_WITH_INSTALL_RPATH ON)
      install(TARGETS ${lib} LIBRARY DESTINATION ${GALVORA_INSTALL_LIBDIR} NAMELINK_SKIP)
    endif()
  endforeach()
  if(TARGET galvora-chamber-sim)
    install(TARGETS galvora-chamber-sim RUNTIME DESTINATION ${GALVORA_INSTALL_LIBDIR})
  endif()
  if(TARGET galvora_gpibsim)
    install(TARGETS galvora_gpibsim LIBRARY DESTINATION ${GALVORA_INSTALL_LIBDIR}/gpibsim NAMELINK_SKIP)
  endif()
  install(FILES ${chamber_settings} DESTINATION ${GALVORA_INSTALL_FILESDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/galvora.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/galvora.svg DESTINATION share/icons/hicolor/scalable/apps)
  # Manual pages and the changelog, compressed as Debian wants them (no
  # name or time stamp in the gzip header, so builds are reproducible).
  set(compressed)
  foreach(page galvora.1 galvora-try.1 galvora-sim.1)
    list(APPEND compressed ${CMAKE_BINARY_DIR}/packaging/man/${page}.gz)
  endforeach()
  list(APPEND compressed ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  foreach(gz ${compressed})
    get_filename_component(name ${gz} NAME_WLE)
    if(name MATCHES "\\.1$")
      set(source ${CMAKE_SOURCE_DIR}/packaging/man/${name})
    else()
      set(source ${CMAKE_SOURCE_DIR}/packaging/${name})
    endif()
    add_custom_command(OUTPUT ${gz} COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
      COMMAND gzip -9nc ${source} > ${gz} DEPENDS ${source} VERBATIM)
  endforeach()
  add_custom_target(galvora_documents ALL DEPENDS ${compressed})
  list(FILTER compressed INCLUDE REGEX "\\.1\\.gz$")
  install(FILES ${compressed} DESTINATION share/man/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION share/doc/galvora)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME galvora)
  set(CPACK_PACKAGE_VENDOR "Galvora")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Charge/discharge and impedance tests of rechargeable cells")
  set(CPACK_PACKAGE_DESCRIPTION
      "Sets up, runs, records and evaluates charge/discharge and impedance tests\nof rechargeable cells on multichannel cell-test instruments. Includes\nsimulated units to try the program without hardware (galvora-try).")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Galvora developers <developers@galvora.example>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Binaries ship stripped.
  set(CPACK_STRIP_FILES ON)
  # dpkg-shlibdeps computes the libraries' packages and versions from the
  # binaries, in one call over the ELF files (DebianDepends.cmake, in place
  # of CPack's own scan, which probes every installed file); the private
  # library folder holds the package's own.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_GALVORA_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/app")
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/DebianDepends.cmake")
  # What the binaries do not link: the windows take their pictures from the
  # freedesktop icon theme (the SVG ones through Qt's SVG icon plug-in), and
  # help and documents open through xdg-open.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4), adwaita-icon-theme, hicolor-icon-theme, xdg-utils")
  include(CPack)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL galvora_install_layout)
