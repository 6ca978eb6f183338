# Where an installed host lives: the programs and their resources folder together in a private
# folder (/usr/lib/velmorabundle), as the host finds its resources beside its executable, with
# links to the programs in the programs folder (/usr/bin).
include(GNUInstallDirs)
set(VELMORA_INSTALL_PRIVATE_DIR lib/velmorabundle CACHE STRING
    "The folder, relative to the prefix, that holds the host's programs and resources")
set(private ${VELMORA_INSTALL_PRIVATE_DIR})

# Component "demo": the demo host with everything it needs, and its desktop integration.
install(TARGETS velmorabundle-demo RUNTIME DESTINATION ${private} COMPONENT demo)
file(GLOB pictures ${PROJECT_SOURCE_DIR}/resources/*.png)
install(FILES ${pictures} DESTINATION ${private}/resources COMPONENT demo)
install(DIRECTORY ${VELMORA_RESOURCES_DIR}/icons DESTINATION ${private}/resources COMPONENT demo)
# The viewer's own error page and its web process extension, which it loads from the resources folder.
install(FILES ${VELMORA_RESOURCES_DIR}/error-page.html DESTINATION ${private}/resources COMPONENT demo)
install(TARGETS velmora_webprocess LIBRARY DESTINATION ${private}/resources/web-extension COMPONENT demo)
set(child ${private}/resources/compiled/linux)
install(TARGETS velmorabundleweb RUNTIME DESTINATION ${child} COMPONENT demo)
install(FILES ${PROJECT_SOURCE_DIR}/childapp/application.json DESTINATION ${child} COMPONENT demo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/childapp/web DESTINATION ${child} COMPONENT demo)

configure_file(${PROJECT_SOURCE_DIR}/packaging/${VELMORA_DEMO_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${VELMORA_DEMO_ID}.metainfo.xml @ONLY)
# The desktop entry declares what the demo opens: x-scheme-handler/ for each scheme, then the file
# types; its program is given the links and files (%U).
set(VELMORA_DEMO_MIME_TYPES "")
foreach(scheme IN LISTS VELMORA_DEMO_URL_SCHEMES)
    string(APPEND VELMORA_DEMO_MIME_TYPES "x-scheme-handler/${scheme};")
endforeach()
foreach(type IN LISTS VELMORA_DEMO_FILE_TYPES)
    string(APPEND VELMORA_DEMO_MIME_TYPES "${type};")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/${VELMORA_DEMO_ID}.desktop
               ${CMAKE_BINARY_DIR}/packaging/${VELMORA_DEMO_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VELMORA_DEMO_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT demo)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VELMORA_DEMO_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT demo)
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VELMORA_DEMO_ID}.svg DESTINATION ${icons}/scalable/apps
        COMPONENT demo)
foreach(size IN LISTS VELMORA_ICON_SIZES)
    install(FILES ${VELMORA_RESOURCES_DIR}/icons/${size}.png DESTINATION ${icons}/${size}x${size}/apps
            RENAME ${VELMORA_DEMO_ID}.png COMPONENT demo)
endforeach()

# Component "tools": the developer's programs, beside the demo so that they share its resources.
install(TARGETS velmorabundle-run velmorabundle-sign RUNTIME DESTINATION ${private} COMPONENT tools)

# The links are relative, so that the installed tree works wherever it is unpacked.
file(RELATIVE_PATH linkTarget /${CMAKE_INSTALL_BINDIR} /${private})
set(linkedPrograms velmorabundle-demo velmorabundle-run velmorabundle-sign)
set(linkedComponents demo tools tools)
foreach(program component IN ZIP_LISTS linkedPrograms linkedComponents)
    install(CODE "
        set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        file(MAKE_DIRECTORY \"\${bin}\")
        file(CREATE_LINK \"${linkTarget}/${program}\" \"\${bin}/${program}\" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${bin}/${program}\")
        message(STATUS \"Installing: \${bin}/${program} -> ${linkTarget}/${program}\")"
        COMPONENT ${component})
endforeach()
