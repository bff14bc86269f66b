# Checks of the desktop entry, the AppStream metainfo and the Debian
# package. scripts/setup.sh installs the tools; a missing one fails its test.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
add_test(NAME desktop-entry
         COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_CURRENT_LIST_DIR}/talvoren.desktop)
find_program(APPSTREAMCLI appstreamcli)
add_test(NAME metainfo
         COMMAND ${APPSTREAMCLI} validate --no-net ${CMAKE_BINARY_DIR}/data/talvoren.metainfo.xml)
find_program(LINTIAN lintian)
add_test(NAME debian-package
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/lint-package.sh ${CMAKE_BINARY_DIR}/CPackConfig.cmake
                 ${CMAKE_BINARY_DIR}/lintian ${LINTIAN})
set_tests_properties(desktop-entry metainfo debian-package PROPERTIES LABELS "validate")
set_tests_properties(debian-package PROPERTIES TIMEOUT 300)
