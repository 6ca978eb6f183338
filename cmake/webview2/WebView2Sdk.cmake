# The WebView2 SDK that script/bootstrap --windows restored into the NuGet cache: its C++ headers
# and its loader, WebView2Loader.dll, which goes beside the programs (the viewer loads it from
# there). Sets VELMORA_WEBVIEW2_FOUND and VELMORA_WEBVIEW2_INCLUDE; without the SDK the build
# leaves the viewer out and says so.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/WebView2Sdk.csproj reference REGEX "Include=\"Microsoft.Web.WebView2\"")
string(REGEX REPLACE ".*Version=\"([^\"]+)\".*" "\\1" VELMORA_WEBVIEW2_VERSION "${reference}")
if(DEFINED ENV{XDG_CACHE_HOME})
    set(velmora_cache $ENV{XDG_CACHE_HOME})
else()
    set(velmora_cache $ENV{HOME}/.cache)
endif()
set(VELMORA_WEBVIEW2_SDK
    ${velmora_cache}/velmorabundle/nuget/microsoft.web.webview2/${VELMORA_WEBVIEW2_VERSION}/build/native
    CACHE PATH "The WebView2 SDK's native folder (include/, x64/)")
set(VELMORA_WEBVIEW2_FOUND FALSE)
if(NOT EXISTS ${VELMORA_WEBVIEW2_SDK}/include/WebView2.h OR NOT EXISTS ${VELMORA_WEBVIEW2_SDK}/x64/WebView2Loader.dll)
    message(STATUS "No WebView2 SDK ${VELMORA_WEBVIEW2_VERSION} in ${VELMORA_WEBVIEW2_SDK}: the Windows build "
                   "has no WebView2 viewer (script/bootstrap --windows restores the SDK)")
    return()
endif()
set(VELMORA_WEBVIEW2_FOUND TRUE)
message(STATUS "WebView2 SDK ${VELMORA_WEBVIEW2_VERSION}: ${VELMORA_WEBVIEW2_SDK}")

# mingw-w64 has no MSVC __declspec(uuid): the interfaces' ids are declared its way, read from the
# header, so that __uuidof and ComPtr::As work. And its header is eventtoken.h in lower case.
set(generated ${CMAKE_BINARY_DIR}/webview2-include)
file(STRINGS ${VELMORA_WEBVIEW2_SDK}/include/WebView2.h lines REGEX "MIDL_INTERFACE\\(\"|^    [A-Za-z0-9_]+ : public ")
set(declarations "#pragma once\n// Made by the build from WebView2.h: the ids of its interfaces, for __uuidof.\n")
set(uuid "")
foreach(line IN LISTS lines)
    if(line MATCHES "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)")
        set(uuid ${CMAKE_MATCH_1})
    elseif(uuid AND line MATCHES "^    ([A-Za-z0-9_]+) : public ")
        set(name ${CMAKE_MATCH_1})
        string(REPLACE "-" "" hex ${uuid})
        string(SUBSTRING ${hex} 0 8 l)
        string(SUBSTRING ${hex} 8 4 w1)
        string(SUBSTRING ${hex} 12 4 w2)
        set(bytes "")
        foreach(at RANGE 16 30 2)
            string(SUBSTRING ${hex} ${at} 2 byte)
            string(APPEND bytes ", 0x${byte}")
        endforeach()
        string(APPEND declarations "__CRT_UUID_DECL(${name}, 0x${l}, 0x${w1}, 0x${w2}${bytes})\n")
        set(uuid "")
    endif()
endforeach()
file(CONFIGURE OUTPUT ${generated}/WebView2Uuids.h CONTENT "${declarations}")
file(CONFIGURE OUTPUT ${generated}/EventToken.h CONTENT "#pragma once\n#include <eventtoken.h>\n")
set(VELMORA_WEBVIEW2_INCLUDE ${VELMORA_WEBVIEW2_SDK}/include ${generated})

# Beside the programs and the test programs, where the viewer looks for it.
file(COPY ${VELMORA_WEBVIEW2_SDK}/x64/WebView2Loader.dll DESTINATION ${VELMORA_BIN_DIR})
file(COPY ${VELMORA_WEBVIEW2_SDK}/x64/WebView2Loader.dll DESTINATION ${CMAKE_BINARY_DIR}/tests)
