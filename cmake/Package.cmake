# The demo's Debian package (script/package): component "demo" only, its library dependencies
# found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorabundle-demo)
set(CPACK_PACKAGE_VENDOR VelmoraBundle)
set(CPACK_PACKAGE_CONTACT "VelmoraBundle <packages@velmorabundle.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shows a local web application in a desktop window")
set(CPACK_PACKAGE_DESCRIPTION
    "The demo of VelmoraBundle, a desktop host for local web applications. It installs its web\n"
    "application into the user's data folder, starts it on a free local port and shows its\n"
    "pages in a window of their own.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL demo)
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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velmorabundle.com/)
include(CPack)
