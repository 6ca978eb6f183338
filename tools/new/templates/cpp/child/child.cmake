# The child application in C++: the host's child server (VelmoraBundle::childapp) serving web/.
# The Windows build makes it a Windows program, APP_CHILD_NAME.exe.
set(APP_CHILD_KIND cpp)
add_executable(${APP_CHILD_NAME} ${CMAKE_SOURCE_DIR}/child/main.cpp)
target_link_libraries(${APP_CHILD_NAME} PRIVATE VelmoraBundle::childapp)
set_target_properties(${APP_CHILD_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${APP_CHILD_DIR})
if(TARGET ${PROJECT_NAME})
    add_dependencies(${PROJECT_NAME} ${APP_CHILD_NAME})
endif()
