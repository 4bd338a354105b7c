#!/bin/sh
# Builds halvmt32 and runs every test: the suite with gcc, the quick suite
# with clang, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under Wine (WINDOWS=0 skips
# it), the release bundles, the README's commands, the sample game, then the
# fuzz targets for FUZZ_SECONDS each (default 60; 0 skips them). Warnings
# are errors here, as they are not in a user's build.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh groff-base clang
jobs=$(nproc 2>/dev/null || echo 2)

echo "== tests (gcc)"
cmake -S . -B build -DHALVMT32_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests (clang), the quick suite"
CC=clang CXX=clang++ cmake -S . -B build-clang -DHALVMT32_WERROR=ON
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs" -LE slow

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DHALVMT32_SANITIZE=ON -DHALVMT32_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== Windows build, tests under Wine"
  sh tools/run_windows_tests.sh
fi

echo "== release bundles"
sh tools/check_bundles.sh

echo "== the README's commands"
sh tools/check_readme.sh

echo "== the sample game"
sh tools/run_sample.sh

if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  echo "== fuzzing"
  sh tools/run_fuzz.sh
fi
