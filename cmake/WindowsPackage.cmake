# The Windows packages (script/package --windows, packaging/windows/make-packages): what they
# need to know of this build, in build/packaging/windows/.
set(VELMORA_WINDOWS_NAME "VelmoraBundle Demo")
set(VELMORA_WINDOWS_PUBLISHER VelmoraBundle)
set(VELMORA_WINDOWS_PROGRAM velmorabundle-demo.exe)
# As the Debian packages say it: 1.0.0, or 1.0.0-7 for build number 7.
set(VELMORA_WINDOWS_VERSION ${PROJECT_VERSION})
if(VELMORA_BUILD_NUMBER GREATER 0)
    string(APPEND VELMORA_WINDOWS_VERSION "-${VELMORA_BUILD_NUMBER}")
endif()
set(VELMORA_WINDOWS_PACKAGE_NAME velmorabundle-demo_${VELMORA_WINDOWS_VERSION}_win64)
# The name SingleInstance gives the mutex: a backslash would be a namespace separator.
string(REPLACE "\\" "_" velmora_mutex_id "${VELMORA_DEMO_ID}")
set(VELMORA_WINDOWS_MUTEX "Local\\VelmoraBundle.${velmora_mutex_id}.instance")
set(VELMORA_WINDOWS_ASSOCIATIONS "")
foreach(scheme IN LISTS VELMORA_DEMO_URL_SCHEMES)
    string(APPEND VELMORA_WINDOWS_ASSOCIATIONS "    !insertmacro \${action}Scheme ${scheme}\n")
endforeach()
foreach(extension IN LISTS VELMORA_DEMO_FILE_EXTENSIONS)
    string(APPEND VELMORA_WINDOWS_ASSOCIATIONS "    !insertmacro \${action}Extension ${extension}\n")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/product.nsh.in
               ${CMAKE_BINARY_DIR}/packaging/windows/product.nsh @ONLY)

# The licences of what the programs link statically, as Debian gives them for the sources the
# Windows libraries are built from (script/windows-deps): one "name file" line each.
set(velmora_licenses
    "openssl /usr/share/doc/libssl-dev/copyright"
    "sqlite3 /usr/share/doc/libsqlite3-dev/copyright"
    "libarchive /usr/share/doc/libarchive-dev/copyright"
    "curl /usr/share/doc/libcurl4-openssl-dev/copyright"
    "zlib /usr/share/doc/libz-mingw-w64-dev/copyright"
    "nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright"
    "cpp-httplib /usr/share/doc/libcpp-httplib-dev/copyright"
    "mingw-w64-runtime /usr/share/doc/mingw-w64-common/copyright"
    "gcc-runtime /usr/share/doc/gcc-mingw-w64-base/copyright")
if(TARGET ZXing::ZXing)
    list(APPEND velmora_licenses "zxing-cpp /usr/share/doc/libzxing-dev/copyright")
endif()
# The WebView2 SDK's licence covers the loader that goes beside the program.
if(VELMORA_WEBVIEW2_FOUND)
    list(APPEND velmora_licenses "webview2-loader ${VELMORA_WEBVIEW2_SDK}/../../LICENSE.txt")
endif()
list(JOIN velmora_licenses "\n" velmora_licenses)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/windows/licenses.txt "${velmora_licenses}\n")
