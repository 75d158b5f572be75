# Installation into the standard places of a Linux desktop, and the Debian package.

include(GNUInstallDirs)

# Installing and packaging take what is built; they never start a build of everything first
# (the test run packages the tree it has just built, tests included).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KESTO_APP_ID "com.kesto.app")
set(KESTO_RELEASE_DATE "2026-12-15" CACHE STRING "Release date written into the AppStream metadata")
set(KESTO_PACKAGE_MAINTAINER "Kesto <packages@kesto.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(KESTO_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging/linux")
set(KESTO_METAINFO "${CMAKE_BINARY_DIR}/packaging/${KESTO_APP_ID}.metainfo.xml")
configure_file("${KESTO_PACKAGING_DIR}/${KESTO_APP_ID}.metainfo.xml.in" "${KESTO_METAINFO}" @ONLY)

install(TARGETS kesto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${KESTO_PACKAGING_DIR}/${KESTO_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${KESTO_METAINFO}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY "${KESTO_PACKAGING_DIR}/icons/hicolor" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kesto")
set(CPACK_PACKAGE_VENDOR "Kesto")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Private personal-finance tracker for bank and card statements")
# One string: a list of strings would reach the package joined by semicolons.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kesto reads bank and credit-card statement PDFs, has a language model (with the\n"
    "user's own API key) list their transactions for review, reads the files banks let\n"
    "their customers download (CSV, OFX/QFX, QIF, CAMT.053) offline, and keeps everything\n"
    "in a local database: categories, merchant rules, currency conversion and a dashboard.")
set(CPACK_PACKAGE_CONTACT "${KESTO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "kesto")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
# The shared libraries the executable links are found by dpkg-shlibdeps; the programs it
# starts at run time are named here: xdg-open for links, a Secret Service for the API key.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
include(CPack)
