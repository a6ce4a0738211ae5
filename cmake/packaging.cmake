# The Debian package (`cmake --build build --target package`): the app, kelora-cli, the desktop
# entry, the icon and the AppStream description, and the account server with its systemd service.
# Runtime dependencies are declared by hand: libmpv and libsecret are loaded at run time, and the
# QML modules and the platform plugin are never linked, so no linker-based tool would find them.
configure_file(${CMAKE_SOURCE_DIR}/packaging/com.tovin.kelora.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/com.tovin.kelora.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.tovin.kelora.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kelora-account-server.service DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kelora-account-server.default DESTINATION /etc/default
        RENAME kelora-account-server)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelora)

set(qt ${Qt6_VERSION})
set(KELORA_DEB_DEPENDS
    "libc6, libstdc++6, libgcc-s1, zlib1g, libexpat1, libcurl4, libsqlite3-0, libsimdjson14"
    "libglx0, libopengl0, libmpv2, libsecret-1-0"
    "libqt6core6 (>= ${qt}), libqt6gui6 (>= ${qt}), libqt6network6 (>= ${qt}), libqt6dbus6 (>= ${qt})"
    "libqt6concurrent6 (>= ${qt}), libqt6opengl6 (>= ${qt}), libqt6svg6 (>= ${qt})"
    "libqt6qml6 (>= ${qt}), libqt6qmlmodels6 (>= ${qt}), libqt6quick6 (>= ${qt})"
    # The QML modules are compiled against Qt Qml's private interface.
    "qt6-declarative-abi (= ${qt})"
    "libqcoro6core0, libqcoro6qml0, libqt6keychain1, qt6-qpa-plugins"
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates"
    "qml6-module-qtquick-window, qml6-module-qtqml-workerscript"
    "adduser")
list(JOIN KELORA_DEB_DEPENDS ", " KELORA_DEB_DEPENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tovin")
set(CPACK_PACKAGE_CONTACT "Kelora maintainers <kelora@tovin.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IPTV player for live TV, movies and series")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelora plays the IPTV services you already subscribe to (M3U playlists and Xtream Codes panels, with "
    "XMLTV guides). The package holds the desktop app, the kelora-cli terminal companion and the account "
    "server with its systemd service, which listens on 127.0.0.1 by default.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KELORA_DEB_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, dbus-user-session")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm
    ${CMAKE_SOURCE_DIR}/packaging/postrm ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
