#!/bin/sh
# Cross-builds halvmt32.exe with mingw-w64 and runs the tests under Wine.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh g++-mingw-w64-x86-64 wine wine64 googletest
jobs=$(nproc 2>/dev/null || echo 2)
# A Wine prefix of our own, quiet, without the .NET and HTML add-ons that
# it would otherwise offer to download.
export WINEPREFIX="$(pwd)/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One server for the whole run: tests that start while a server is still
# shutting down from the last run can fail to start at all.
wineserver -k 2>/dev/null || true
wineserver -p
wineboot --init >/dev/null 2>&1 || true
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DHALVMT32_WERROR=ON
cmake --build build-win -j "$jobs"
status=0
# Now and then Wine fails to start a test at all (it ends at once, before
# the test's first line); such a test gets a second start.
ctest --test-dir build-win --output-on-failure -j "$jobs" --repeat until-pass:2 || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
