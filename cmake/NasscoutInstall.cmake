# What an installation adds beyond its files: the directories below the prefix
# that it had to make are written down (install_directories.txt in the build
# tree) before any file is installed, so that the uninstall script
# (nasscout_uninstall.cmake) removes them again once they are empty, and never
# one that was there before.
#
#   nasscout_install_destinations(DIR...)   beside each install(): its DESTINATION
#   nasscout_install_setup()                before the first install()
#   nasscout_install_finish()               after the last one

function(nasscout_install_destinations)
  set_property(GLOBAL APPEND PROPERTY NASSCOUT_INSTALL_DESTINATIONS ${ARGN})
endfunction()

function(nasscout_install_setup)
  install(SCRIPT ${PROJECT_BINARY_DIR}/nasscout_install_directories.cmake)
endfunction()

function(nasscout_install_finish)
  get_property(destinations GLOBAL PROPERTY NASSCOUT_INSTALL_DESTINATIONS)
  list(REMOVE_DUPLICATES destinations)
  set(NASSCOUT_DESTINATIONS "${destinations}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/InstallDirectories.cmake.in
    ${PROJECT_BINARY_DIR}/nasscout_install_directories.cmake @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake.in
    ${PROJECT_BINARY_DIR}/nasscout_uninstall.cmake @ONLY)
  add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/nasscout_uninstall.cmake
    COMMENT "Removing what cmake --install put in place"
    VERBATIM)
endfunction()
