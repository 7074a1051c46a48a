# The install layout and the Debian package.
#
#   bin/galvora, bin/galvora-sim, bin/galvora-try
#   lib/galvora/      engine, support library, chamber drivers (private), and
#                     for the try-out the chamber simulator and, in gpibsim/,
#                     the simulated GPIB bus's library: that folder is on no
#                     run path, so only the try-out loads it, by its path
#   share/galvora/    help, chamber .set files, tips
#   share/applications/galvora.desktop, share/icons/hicolor/scalable/apps/galvora.svg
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

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME galvora)
  set(CPACK_PACKAGE_VENDOR "Galvora")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Charge/discharge and impedance tests of rechargeable cells")
  set(CPACK_PACKAGE_DESCRIPTION
      "Sets up, runs, records and evaluates charge/discharge and impedance tests of rechargeable cells on multichannel cell-test instruments; includes simulated units to try it without hardware.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Galvora developers <galvora@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  # The program's windows need Qt's platform plugins (in libqt6gui6) and
  # take their pictures from the freedesktop icon theme.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6charts6 (>= 6.4), libqt6svg6 (>= 6.4), libqt6printsupport6 (>= 6.4), libqt6opengl6 (>= 6.4), libqt6openglwidgets6 (>= 6.4), adwaita-icon-theme, hicolor-icon-theme, xdg-utils")
  include(CPack)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL galvora_install_layout)
