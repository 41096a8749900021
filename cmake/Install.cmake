# Puts the launcher entry and the icons where desktops look for them.
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/org.zelto.Zelto.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(EXISTS ${CMAKE_SOURCE_DIR}/resources/icons/EntranceIconLight.svg)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/EntranceIconLight.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME org.zelto.Zelto.svg)
endif()
