# The Debian packages (script/package): the demo (component "demo") and the developer kit
# (components "tools" and "Development", grouped as "dev"); library dependencies found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorabundle-demo)
set(CPACK_PACKAGE_VENDOR VelmoraBundle)
set(CPACK_PACKAGE_CONTACT "VelmoraBundle <packages@velmorabundle.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# One synopsis for both packages (CPack puts the same one on each); their descriptions differ.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VelmoraBundle, a desktop host for local web applications")
set(CPACK_PACKAGE_DESCRIPTION
    "The demo of VelmoraBundle, a desktop host for local web applications. It installs its web\n"
    "application into the user's data folder, starts it on a free local port and shows its\n"
    "pages in a window of their own.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL demo tools Development)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_DEMO_PACKAGE_NAME velmorabundle-demo)
# The summary becomes the synopsis line, this the extended description below it.
set(CPACK_DEBIAN_DEMO_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The host's build number is the package's revision, so that each host release is newer
# (development builds, number 0, have none: 1.0.0 sorts before 1.0.0-1).
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELMORA_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The barcode scanner reads the camera through GStreamer's plugins; the rest works without.
set(CPACK_DEBIAN_DEMO_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good")

# The developer kit: the tools, headers, libraries, CMake and pkg-config files, templates, page and
# Node libraries. Its programs share the demo's resources folder (error page, web process
# extension, pictures), so it needs the demo of the same version. The rest of its dependencies are
# what an application made with velmorabundle-new needs to build, test and package itself.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME velmorabundle-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "The developer kit of VelmoraBundle: velmorabundle-new, velmorabundle-run and\n"
    "velmorabundle-sign, the host's headers and libraries with their CMake and pkg-config files,\n"
    "the application templates, the page library and the Node child library.")
string(JOIN "" CPACK_DEBIAN_DEV_DESCRIPTION ${CPACK_DEBIAN_DEV_DESCRIPTION})
set(velmora_package_version ${PROJECT_VERSION})
if(VELMORA_BUILD_NUMBER GREATER 0)
    string(APPEND velmora_package_version "-${VELMORA_BUILD_NUMBER}")
endif()
set(velmora_dev_depends
    # the demo of the same build, whose resources the tools use
    "velmorabundle-demo (= ${velmora_package_version})"
    # an application's build
    g++ cmake make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsqlite3-dev
    nlohmann-json3-dev libarchive-dev libcpp-httplib-dev libssl-dev libzxing-dev zlib1g-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev librsvg2-bin
    # its package and its tests (a window under a private X server, a picture of it, the child's
    # answers), and a Node child
    dpkg-dev file xvfb xdotool imagemagick curl "nodejs (>= 18)")
string(JOIN ", " velmora_dev_depends ${velmora_dev_depends})
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${velmora_dev_depends}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velmorabundle.com/)
include(CPack)
cpack_add_component_group(dev)
cpack_add_component(tools GROUP dev)
cpack_add_component(Development GROUP dev)
