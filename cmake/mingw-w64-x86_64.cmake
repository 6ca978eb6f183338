# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, for std::thread).
# The Windows libraries come from script/windows-deps: pass their folders as CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELMORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELMORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW}-windres)
# The compiler's own folder and the dependencies' prefixes, nothing of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must see the Windows libraries' files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VELMORA_MINGW}/lib/pkgconfig)
# The compiler's own runtime (libstdc++, libgcc, winpthread) linked in: the programs run without
# DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(OPENSSL_USE_STATIC_LIBS TRUE)
# The tests run under Wine (gtest_discover_tests and CTest go through it), in a prefix of the
# build's own. Debian keeps wine64 in Wine's library folder, not on PATH.
find_program(VELMORA_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELMORA_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml= ${VELMORA_WINE64})
endif()
# FindZLIB would take the import library of Debian's zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
