# Installation and the Debian package. Included from the top-level file.
include(GNUInstallDirs)

set(TALVOREN_DATA_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS talvoren RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TALVOREN_DATA_DIR}/talvoren.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# AppStream wants the installed file named after the component id.
install(FILES ${CMAKE_BINARY_DIR}/data/talvoren.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo RENAME org.orvinta.Talvoren.metainfo.xml)
foreach(size 16 24 32 48)
  install(FILES ${TALVOREN_DATA_DIR}/icons/${size}x${size}/talvoren.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${TALVOREN_DATA_DIR}/icons/talvoren.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# What Debian wants beside the program: the manual page and the changelog,
# compressed without a time stamp, and the copyright file.
set(TALVOREN_MAN_PAGE ${CMAKE_BINARY_DIR}/talvoren.1.gz)
set(TALVOREN_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TALVOREN_MAN_PAGE}
                   COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/data/talvoren.1 > ${TALVOREN_MAN_PAGE}
                   DEPENDS ${CMAKE_BINARY_DIR}/data/talvoren.1)
add_custom_command(OUTPUT ${TALVOREN_CHANGELOG}
                   COMMAND gzip -9nc ${TALVOREN_DATA_DIR}/debian/changelog > ${TALVOREN_CHANGELOG}
                   DEPENDS ${TALVOREN_DATA_DIR}/debian/changelog)
add_custom_target(talvoren_docs ALL DEPENDS ${TALVOREN_MAN_PAGE} ${TALVOREN_CHANGELOG})
install(FILES ${TALVOREN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TALVOREN_CHANGELOG} ${TALVOREN_DATA_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvoren)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvinta)
set(CPACK_PACKAGE_CONTACT "Orvinta <support@orvinta.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find the map coordinates of a place")
set(CPACK_PACKAGE_DESCRIPTION
    "Talvoren shows a web map in an embedded browser and reads out the\nlatitude and longitude of the point picked on it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvinta <support@orvinta.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-noto-cjk)
set(CPACK_STRIP_FILES ON)
include(CPack)
