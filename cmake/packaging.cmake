# What `cmake --install` puts in place on Linux, and the Debian package
# made from it by CPack (scripts/package.sh): the two programs and the
# simulated unit in /usr/bin, a desktop entry for each program, the icon,
# the AppStream metainfo and varnok-unit's manual page. Tests and
# benchmarks are never installed.
if(NOT VARNOK_BUILD_GUI OR WIN32 OR VARNOK_SANITIZE OR VARNOK_FUZZ)
    return()
endif()

include(GNUInstallDirs)

set(VARNOK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS varnok varnok13 varnok-unit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${VARNOK_PACKAGING_DIR}/varnok.desktop ${VARNOK_PACKAGING_DIR}/varnok13.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VARNOK_PACKAGING_DIR}/varnok.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VARNOK_PACKAGING_DIR}/varnok.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
    install(FILES ${VARNOK_PACKAGING_DIR}/icons/${size}x${size}/varnok.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Manual pages are installed compressed; -n leaves the name and time out of
# the gzip header, so the same page gives the same file.
set(VARNOK_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/varnok-unit.1.gz)
add_custom_command(OUTPUT ${VARNOK_MAN_PAGE}
                   COMMAND gzip -9 -n -c ${VARNOK_PACKAGING_DIR}/varnok-unit.1 > ${VARNOK_MAN_PAGE}
                   DEPENDS ${VARNOK_PACKAGING_DIR}/varnok-unit.1
                   VERBATIM)
add_custom_target(varnok_man_page ALL DEPENDS ${VARNOK_MAN_PAGE})
install(FILES ${VARNOK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnok)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR KMOR)
set(CPACK_PACKAGE_CONTACT "KMOR <info@kmor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diagnostics of a truck engine control unit over K-line")
# Lines of the package's long description; an empty one is a paragraph break.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Varnok opens a KWP2000 (ISO 14230) session with the electronic control"
    "unit of a truck diesel engine through a serial K-line adapter: live engine"
    "values in lists and a trend graph, the unit's fault memory, the unit's"
    "settings and the calibration of the two accelerator pedal channels."
    ""
    "The package holds release 1.4 beta (varnok), the earlier release 1.3"
    "(varnok13) and varnok-unit, a simulated control unit on a pseudo-terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.kmor.example)
# The libraries the programs link come from dpkg-shlibdeps; what they load
# at run time is named here. Without a platform plugin Qt cannot start a
# window at all. Without the fonts the windows fall back to whatever sans
# font the system has, and without Qt's translations the standard buttons
# of message boxes speak English: both work, so they are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n")

include(CPack)
