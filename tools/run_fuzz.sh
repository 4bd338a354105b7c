#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs them
# side by side, each for FUZZ_SECONDS (default 60) from its seed corpus.
# Any finding fails.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
command -v clang++ >/dev/null 2>&1 || sh tools/install_deps.sh clang
major=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
rt=$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
if [ ! -f "$rt" ] && [ ! -f "$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]; then
  sh tools/install_deps.sh "libclang-rt-$major-dev"
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DHALVMT32_FUZZ=ON -DHALVMT32_SANITIZE=ON -DHALVMT32_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)"
top=$(pwd)
targets="scanner patch_table structured events guard midi_file"
pids=""
for target in $targets; do
  work="$top/build-fuzz/run-$target"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  # Grow a copy: the repository's corpus stays the small seed set.
  cp "$top/fuzz/corpus/$target"/* "$work/corpus/"
  "$top/build-fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" > "$work/log" 2>&1 &
  pids="$pids $!"
done
echo "== $targets: ${seconds}s, side by side"
status=0
# shellcheck disable=SC2086
set -- $pids
for target in $targets; do
  pid=$1
  shift
  work="$top/build-fuzz/run-$target"
  if wait "$pid"; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/log" | sed "s/^/$target: /"
  else
    tail -n 40 "$work/log"
    echo "fuzzing $target found a fault; the input is in $work" >&2
    status=1
  fi
done
exit "$status"
