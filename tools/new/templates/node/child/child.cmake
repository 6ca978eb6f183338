# The child application in Node: server.mjs on the Node child library, started by a launcher
# named as the host expects its executable. The library comes from the host's package.
set(APP_CHILD_KIND node)
if(WIN32)
    message(FATAL_ERROR "A Node child's Windows build needs a Windows node.exe, which this kit does not "
                        "bring: docs/windows.md says what the application must ship")
endif()
find_program(NODE node REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/child/launcher.in ${APP_CHILD_DIR}/${APP_CHILD_NAME} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
add_custom_command(OUTPUT ${APP_CHILD_DIR}/server.mjs
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/child/server.mjs ${APP_CHILD_DIR}/server.mjs
    DEPENDS ${CMAKE_SOURCE_DIR}/child/server.mjs)
file(GLOB_RECURSE node_library CONFIGURE_DEPENDS ${VelmoraBundle_NODE_LIBRARY_DIR}/*)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/node-library.stamp
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VelmoraBundle_NODE_LIBRARY_DIR}
            ${APP_CHILD_DIR}/node_modules/velmorabundle-child
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/node-library.stamp
    DEPENDS ${node_library})
add_custom_target(app_child ALL DEPENDS ${APP_CHILD_DIR}/server.mjs ${CMAKE_BINARY_DIR}/node-library.stamp)
