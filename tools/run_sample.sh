#!/bin/sh
# Builds halvmt32 and converts a fresh copy of the sample game directory.
set -eu
cd "$(dirname "$0")/.."
sh tools/install_deps.sh
cmake -S . -B build
cmake --build build --target halvmt32 -j 4
rm -rf scratch
mkdir scratch
cp -R sample/HALVORIX PATCHHLV.TXT scratch/
cd scratch
# The converter asks before it touches anything; answer it.
status=0
printf 'y' | ../build/halvmt32 --parse-xmi HALVORIX || status=$?
echo
echo "halvmt32 exited with status $status (2 is a completed run); the result is in scratch/HALVORIX"
[ "$status" -eq 2 ]
# What the conversion did to each tune; 0 when every one came through.
../build/halvmt32 --check HALVORIX
