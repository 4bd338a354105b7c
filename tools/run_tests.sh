#!/bin/sh
# Builds halvmt32 and runs every test: the suite, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under
# Wine (WINDOWS=0 skips it), then the fuzz targets for FUZZ_SECONDS each
# (default 60; 0 skips them).
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh groff-base
jobs=$(nproc 2>/dev/null || echo 2)

echo "== tests"
cmake -S . -B build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DHALVMT32_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== Windows build, tests under Wine"
  sh tools/run_windows_tests.sh
fi

if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  echo "== fuzzing"
  sh tools/run_fuzz.sh
fi
