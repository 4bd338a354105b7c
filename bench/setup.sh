# The bench scripts' set-up, sourced from the project's root: the samples,
# the scratch folder, GNU time, the Release build of the programs timed,
# and (for run.sh) the release they are timed beside, built afresh here so
# that both come from the same compiler in the same run.
samples=${SAMPLES:-../shared/xmi-samples}
work=${BENCH_DIR:-build-release/bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -x /usr/bin/time ] || sh tools/install_deps.sh time
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHALVMT32_TESTS=OFF > /dev/null
cmake --build build-release --target halvmt32 make_archive scan_speed -j 4 > /dev/null

# build_release COMMIT: builds that commit's halvmt32 and scan_speed into
# $work/release-COMMIT/build.
build_release() {
  local dir=$work/release-$1
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git archive "$1" | tar -x -C "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DHALVMT32_TESTS=OFF > /dev/null
  cmake --build "$dir/build" --target halvmt32 scan_speed -j 4 > /dev/null
}
