#!/bin/sh
# Builds halvmt32 and runs every test.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
