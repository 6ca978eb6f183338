# The host as a library for applications of their own: every velmora_* library with its
# headers, a CMake package (find_package(VelmoraBundle) gives VelmoraBundle::gtk and the other
# imported targets) and a pkg-config file, all in the install component "Development".
#
# Headers keep their source layout below include/VelmoraBundle, beside forwarding headers for
# the names an application uses (<VelmoraBundle/View.h>, <VelmoraBundle/App.h>, …). The headers
# include each other by their folder ("view/View.h"), so include/VelmoraBundle is on the include
# path too.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMORA_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/VelmoraBundle)
set(VELMORA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/velmorabundle)
set(VELMORA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/VelmoraBundle)
set(VELMORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/velmorabundle)

# The forwarding headers: <VelmoraBundle/NAME.h> includes the header it names.
set(VELMORA_FORWARD_DIR ${CMAKE_BINARY_DIR}/include-forward)
set(velmora_forwarded
    View=view/View.h Project=view/Project.h LoadStates=view/LoadStates.h App=shell/App.h
    Platform=platform/Platform.h HtmlViewer=platform/HtmlViewer.h Json=platform/Json.h
    GtkPlatform=platform/gtk/GtkPlatform.h GtkDialogs=platform/gtk/GtkDialogs.h
    GtkControls=platform/gtk/GtkControls.h FakePlatform=platform/fake/FakePlatform.h TOTP=totp/TOTP.h
    ChildServer=childapp/ChildServer.h ChildOptions=childapp/Options.h ChildConfig=childapp/ChildConfig.h)
foreach(pair IN LISTS velmora_forwarded)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 header)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
        set(text "#pragma once\n// The host library's ${name}: ${header}.\n#include \"${header}\"\n")
        file(CONFIGURE OUTPUT ${VELMORA_FORWARD_DIR}/VelmoraBundle/${name}.h CONTENT "${text}")
    endif()
endforeach()

# The libraries: every static or interface library named velmora_* in the build.
set(velmora_libraries)
foreach(dir IN ITEMS ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/childapp)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target MATCHES "^velmora_" AND type MATCHES "^(STATIC|INTERFACE)_LIBRARY$")
            list(APPEND velmora_libraries ${target})
        endif()
    endforeach()
endforeach()

foreach(target IN LISTS velmora_libraries)
    # Include folders of the source tree hold in the build only; installed, the headers' own.
    get_target_property(type ${target} TYPE)
    get_target_property(folders ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT folders)
        set(folders)
    endif()
    set(wrapped $<BUILD_INTERFACE:${VELMORA_FORWARD_DIR}>
                $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${VELMORA_INSTALL_INCLUDEDIR}>)
    foreach(folder IN LISTS folders)
        if(folder MATCHES "^\\$<")
            list(APPEND wrapped ${folder})
        else()
            list(APPEND wrapped $<BUILD_INTERFACE:${folder}>)
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
    string(REGEX REPLACE "^velmora_" "" exported ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${exported})
endforeach()

install(TARGETS ${velmora_libraries} EXPORT VelmoraBundleTargets
        ARCHIVE DESTINATION ${VELMORA_INSTALL_LIBDIR} COMPONENT Development)
install(EXPORT VelmoraBundleTargets NAMESPACE VelmoraBundle:: DESTINATION ${VELMORA_INSTALL_CMAKEDIR}
        COMPONENT Development)

foreach(folder IN ITEMS common platform view bridge storage child totp shell childapp)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${VELMORA_INSTALL_INCLUDEDIR}/${folder}
                COMPONENT Development FILES_MATCHING PATTERN "*.h" PATTERN "demo" EXCLUDE PATTERN "web" EXCLUDE)
    endif()
endforeach()
install(DIRECTORY ${VELMORA_FORWARD_DIR}/VelmoraBundle/ DESTINATION ${VELMORA_INSTALL_INCLUDEDIR}
        COMPONENT Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraBundleConfig.cmake.in
    ${CMAKE_BINARY_DIR}/VelmoraBundleConfig.cmake INSTALL_DESTINATION ${VELMORA_INSTALL_CMAKEDIR}
    PATH_VARS VELMORA_INSTALL_DATADIR VELMORA_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VelmoraBundleConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VelmoraBundleConfig.cmake ${CMAKE_BINARY_DIR}/VelmoraBundleConfigVersion.cmake
        DESTINATION ${VELMORA_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: the whole host on GTK, its libraries in link order (users before what they use).
set(velmora_pc_libraries)
foreach(name IN ITEMS shell view bridge storage child gtk curl posix childapp totp common platform)
    if(TARGET velmora_${name})
        get_target_property(type velmora_${name} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            string(APPEND velmora_pc_libraries " -lvelmora_${name}")
        endif()
    endif()
endforeach()
# Relocatable: the prefix is found from the file's own folder, so an install into any prefix works.
file(RELATIVE_PATH VELMORA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VELMORA_PC_TO_PREFIX "${VELMORA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/velmorabundle.pc.in ${CMAKE_BINARY_DIR}/velmorabundle.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velmorabundle.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

# The developer kit's shared files: the page library and the Node child library (without its
# tests), which a new application's build copies into its child. The developer's programs are
# installed with the demo (cmake/Install.cmake).
install(FILES ${PROJECT_SOURCE_DIR}/childapp/web/velmorabundle.js DESTINATION ${VELMORA_INSTALL_DATADIR}/web
        COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/node/ DESTINATION ${VELMORA_INSTALL_DATADIR}/node/velmorabundle-child
        COMPONENT Development PATTERN test EXCLUDE)
# The viewer's own files, which an application puts into its resources folder as the demo does:
# the error page and the web process extension that keeps outside pages out of the window.
install(FILES ${VELMORA_RESOURCES_DIR}/error-page.html DESTINATION ${VELMORA_INSTALL_DATADIR}/viewer
        COMPONENT Development)
install(TARGETS velmora_webprocess LIBRARY DESTINATION ${VELMORA_INSTALL_LIBDIR}/web-extension
        COMPONENT Development)
