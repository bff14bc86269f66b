# Checks of the desktop entry and the AppStream metainfo, when the tools are there.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  add_test(NAME desktop-entry
           COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_CURRENT_LIST_DIR}/talvoren.desktop)
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  add_test(NAME metainfo
           COMMAND ${APPSTREAMCLI} validate --no-net ${CMAKE_CURRENT_LIST_DIR}/talvoren.metainfo.xml)
endif()
