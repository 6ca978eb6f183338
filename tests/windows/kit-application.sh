#!/usr/bin/env bash
# The Windows kit as an application's developer uses it: this build installed into a prefix, an
# application with a C++ child made by the Linux velmorabundle-new, and that application's own
# `script/test --windows`: its Windows build, configured with the installed toolchain file and
# the kit on CMAKE_PREFIX_PATH, makes the child a Windows program, which then answers under Wine
# as the host expects. When the kit has the Windows host, the application's host program is
# built too.
#   kit-application.sh WINDOWS_BUILD VELMORABUNDLE_NEW
set -euo pipefail
build=$1
tool=$2
# fail MESSAGE [LOG]
fail() {
    echo "$1" >&2
    if [ -n "${2:-}" ]; then cat "$2" >&2; fi
    exit 1
}
[ -x "$tool" ] || fail "no $tool: the Linux build's velmorabundle-new makes the application"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

kit=$scratch/kit
cmake --install "$build" --prefix "$kit" >"$scratch/install.log" 2>&1 ||
    fail "the Windows build does not install" "$scratch/install.log"
[ -f "$kit/share/velmorabundle/mingw-w64-x86_64.cmake" ] || fail "the kit has no toolchain file"

XDG_CONFIG_HOME=$scratch/config "$tool" myapp --bundle-id=com.example.myapp --child=cpp \
    --directory="$scratch" >"$scratch/new.log" 2>&1 || fail "velmorabundle-new failed" "$scratch/new.log"
app=$scratch/myapp

VELMORA_WINDOWS_KIT=$kit BUILD_JOBS=2 "$app/script/test" --windows >"$scratch/test.log" 2>&1 ||
    fail "the application's Windows build or its tests failed" "$scratch/test.log"
cat "$scratch/test.log"
grep -q "100% tests passed, 0 tests failed out of 1" "$scratch/test.log" ||
    fail "the child's test did not run" "$scratch/test.log"
child=$app/build-windows/app/resources/compiled/windows/myapp-child.exe
[ "$(head -c 2 "$child")" = MZ ] || fail "$child is not a Windows program"

host=$app/build-windows/app/myapp.exe
if [ -f "$kit/include/VelmoraBundle/Win32Platform.h" ]; then
    [ "$(head -c 2 "$host")" = MZ ] || fail "the kit has the Windows host, but the application's was not built"
    echo "the application's Windows host is built"
else
    [ ! -e "$host" ] || fail "a host was built without the kit's Windows host"
    echo "the kit has no Windows host yet: only the child was built"
fi
