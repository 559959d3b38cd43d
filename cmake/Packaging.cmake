# The Debian package (cpack -G DEB): the executables, the language files, the
# desktop entry and the icon, with the Debian packages they need. Its
# post-install gives both executables the capability to bind port 67;
# `cmake --install` does not (it may run under DESTDIR, as a normal user).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nasscout)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "nasscout developers <nasscout@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds network storage devices on the local network")
set(CPACK_PACKAGE_DESCRIPTION
  "nasscout searches the local network for storage devices over UDP broadcast and\n multicast, lists them and opens a device's web page or file share.\n A window (nasscout) and a terminal front end (nasscout-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies from the executables themselves, plus setcap for the post-install.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin")
# The Chinese and Japanese captions name Noto Sans CJK; without it they fall back
# to whatever font has the glyphs, if any.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")

set(NASSCOUT_PACKAGE_BINDIR "${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/postinst.in ${PROJECT_BINARY_DIR}/packaging/postinst
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
