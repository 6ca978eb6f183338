# The host as a library for applications of their own: every velmora_* library with its
# headers, a CMake package (find_package(VelmoraBundle) gives VelmoraBundle::gtk and the other
# imported targets) and a pkg-config file, all in the install component "Development".
#
# The Windows build installs the same into a prefix as the cross kit: its libraries, headers and
# CMake package (VelmoraBundle::win32 in place of gtk), with the toolchain file an application's
# Windows build is configured with (share/velmorabundle/mingw-w64-x86_64.cmake). The Windows
# libraries it links (script/windows-deps) are found where this build found them, unless the
# application's CMAKE_PREFIX_PATH names others first; it has no pkg-config file.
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

# The forwarding headers: <VelmoraBundle/NAME.h> includes the header it names. Each system's
# kit forwards its own backend's names only.
set(VELMORA_FORWARD_DIR ${CMAKE_BINARY_DIR}/include-forward)
set(velmora_forwarded
    View=view/View.h Project=view/Project.h LoadStates=view/LoadStates.h App=shell/App.h
    Platform=platform/Platform.h HtmlViewer=platform/HtmlViewer.h Json=platform/Json.h
    FakePlatform=platform/fake/FakePlatform.h TOTP=totp/TOTP.h
    ChildServer=childapp/ChildServer.h ChildOptions=childapp/Options.h ChildConfig=childapp/ChildConfig.h)
set(velmora_gtk_forwarded GtkPlatform=platform/gtk/GtkPlatform.h GtkDialogs=platform/gtk/GtkDialogs.h
    GtkControls=platform/gtk/GtkControls.h)
set(velmora_win32_forwarded Win32Platform=platform/win32/Win32Platform.h
    Win32Dialogs=platform/win32/Win32Dialogs.h Win32Controls=platform/win32/Win32Controls.h)
if(WIN32)
    list(APPEND velmora_forwarded ${velmora_win32_forwarded})
    set(velmora_not_forwarded ${velmora_gtk_forwarded})
else()
    list(APPEND velmora_forwarded ${velmora_gtk_forwarded})
    set(velmora_not_forwarded ${velmora_win32_forwarded})
endif()
foreach(pair IN LISTS velmora_forwarded velmora_not_forwarded)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 header)
    set(forward ${VELMORA_FORWARD_DIR}/VelmoraBundle/${name}.h)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${header} AND NOT "${name}=${header}" IN_LIST velmora_not_forwarded)
        set(text "#pragma once\n// The host library's ${name}: ${header}.\n#include \"${header}\"\n")
        file(CONFIGURE OUTPUT ${forward} CONTENT "${text}")
    else()
        file(REMOVE ${forward})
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

# The Windows kit leaves out the Linux backends, whose headers name GTK and POSIX.
set(velmora_other_backends)
if(WIN32)
    set(velmora_other_backends PATTERN "gtk" EXCLUDE PATTERN "posix" EXCLUDE)
endif()
foreach(folder IN ITEMS common platform view bridge storage child totp shell childapp)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${VELMORA_INSTALL_INCLUDEDIR}/${folder}
                COMPONENT Development FILES_MATCHING PATTERN "*.h" PATTERN "demo" EXCLUDE PATTERN "web" EXCLUDE
                ${velmora_other_backends})
    endif()
endforeach()
install(DIRECTORY ${VELMORA_FORWARD_DIR}/VelmoraBundle/ DESTINATION ${VELMORA_INSTALL_INCLUDEDIR}
        COMPONENT Development)

# What the package's configuration file needs to know of this build: the system it is for, the
# Windows libraries' prefixes, and which optional parts were built.
set(VELMORA_KIT_SYSTEM ${CMAKE_SYSTEM_NAME})
set(VELMORA_KIT_DEPENDENCY_PREFIXES "")
set(VELMORA_KIT_HAS_ZXING OFF)
set(VELMORA_KIT_HAS_WINDOWS_HOST OFF)
if(WIN32)
    set(VELMORA_KIT_DEPENDENCY_PREFIXES "${CMAKE_PREFIX_PATH}")
    if(EXISTS ${PROJECT_SOURCE_DIR}/platform/win32/Win32Platform.h)
        set(VELMORA_KIT_HAS_WINDOWS_HOST ON)
    endif()
endif()
if(TARGET ZXing::ZXing)
    set(VELMORA_KIT_HAS_ZXING ON)
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraBundleConfig.cmake.in
    ${CMAKE_BINARY_DIR}/VelmoraBundleConfig.cmake INSTALL_DESTINATION ${VELMORA_INSTALL_CMAKEDIR}
    PATH_VARS VELMORA_INSTALL_DATADIR VELMORA_INSTALL_LIBDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VelmoraBundleConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VelmoraBundleConfig.cmake ${CMAKE_BINARY_DIR}/VelmoraBundleConfigVersion.cmake
        DESTINATION ${VELMORA_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: the whole host on GTK, its libraries in link order (users before what they use).
if(NOT WIN32)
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
endif()

# The developer kit's shared files: the page library and the Node child library (without its
# tests), which a new application's build copies into its child. The developer's programs are
# installed with the demo (cmake/Install.cmake).
install(FILES ${PROJECT_SOURCE_DIR}/childapp/web/velmorabundle.js DESTINATION ${VELMORA_INSTALL_DATADIR}/web
        COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sdk/node/ DESTINATION ${VELMORA_INSTALL_DATADIR}/node/velmorabundle-child
        COMPONENT Development PATTERN test EXCLUDE)
# The viewer's own files, which an application puts into its resources folder as the demo does:
# the error page and, on Linux, the web process extension that keeps outside pages out of the
# window.
install(FILES ${VELMORA_RESOURCES_DIR}/error-page.html DESTINATION ${VELMORA_INSTALL_DATADIR}/viewer
        COMPONENT Development)
if(TARGET velmora_webprocess)
    install(TARGETS velmora_webprocess LIBRARY DESTINATION ${VELMORA_INSTALL_LIBDIR}/web-extension
            COMPONENT Development)
endif()
if(WIN32)
    # The toolchain file, and the libraries a Windows program ships beside it (those the build puts
    # beside its own programs).
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake DESTINATION ${VELMORA_INSTALL_DATADIR}
            COMPONENT Development)
    install(DIRECTORY ${VELMORA_BIN_DIR}/ DESTINATION ${VELMORA_INSTALL_DATADIR}/windows/beside-program
            COMPONENT Development FILES_MATCHING PATTERN "*.dll" PATTERN "resources" EXCLUDE)
endif()
