#!/bin/sh
# Builds halvmt32 and runs every test: the suite with gcc, the quick suite
# with clang, the suite again under clang's AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under Wine (WINDOWS=0 skips
# it), the release bundles, the README's commands and transcripts, the
# sample game, then the fuzz targets side by side for FUZZ_SECONDS (default
# 60; 0 skips them). Warnings are errors here, as they are not in a user's
# build. Every part runs, whatever the ones before it gave; the last line
# counts the tests (a suite's each, every other part one) that passed,
# failed and were skipped (those that need what this machine lacks, such
# as ../shared/xmi-samples).
set -u
cd "$(dirname "$0")/.."
sh tools/install_deps.sh groff-base clang midicsv || exit 1
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
skipped=0

# A part that is no CTest suite: one test, passed or failed.
part() {  # NAME COMMAND...
  name=$1
  shift
  echo "== $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "== FAILED: $name"; fi
}

# A CTest suite, built first: each of its tests counts.
suite() {  # NAME BUILD-FOLDER CTEST-OPTIONS... -- CMAKE-OPTIONS...
  name=$1
  folder=$2
  shift 2
  ctest_options=""
  while [ "$1" != "--" ]; do ctest_options="$ctest_options $1"; shift; done
  shift
  echo "== $name"
  if ! cmake -S . -B "$folder" "$@" > /dev/null || ! cmake --build "$folder" -j "$jobs"; then
    failed=$((failed + 1))
    echo "== FAILED: $name does not build"
    return
  fi
  # shellcheck disable=SC2086
  ctest --test-dir "$folder" --output-on-failure -j "$jobs" $ctest_options 2>&1 | tee "$log"
  count "$name"
}

# Adds what the CTest summary in $log says: "N% tests passed, F tests failed
# out of T", less the tests it lists as "(Skipped)", which count apart.
count() {
  summary=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -n 1)
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    echo "== FAILED: $1 gave no summary"
    return
  fi
  bad=$(echo "$summary" | sed 's/.*passed, \([0-9]*\) tests\{0,1\} failed.*/\1/')
  all=$(echo "$summary" | sed 's/.*out of \([0-9]*\).*/\1/')
  skips=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log")
  passed=$((passed + all - bad - skips))
  failed=$((failed + bad))
  skipped=$((skipped + skips))
}

suite "tests (gcc)" build -- -DHALVMT32_WERROR=ON
suite "tests (clang), the quick suite" build-clang -LE slow -- -DHALVMT32_WERROR=ON -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++
# clang's: it checks pointer arithmetic that wraps around, which gcc's does not.
suite "tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang)" build-asan -- -DHALVMT32_SANITIZE=ON \
  -DHALVMT32_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== Windows build, tests under Wine"
  sh tools/run_windows_tests.sh 2>&1 | tee "$log"
  count "tests under Wine"
fi

part "release bundles" sh tools/check_bundles.sh
part "the README's commands and transcripts" sh tools/check_readme.sh
part "the sample game" sh tools/run_sample.sh
if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  part "fuzzing" sh tools/run_fuzz.sh
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
