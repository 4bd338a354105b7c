# The bench scripts' set-up, sourced from the project's root: the samples,
# the scratch folder, GNU time, and the Release build of the programs timed.
samples=${SAMPLES:-../shared/xmi-samples}
work=${BENCH_DIR:-build-release/bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -x /usr/bin/time ] || sh tools/install_deps.sh time
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHALVMT32_TESTS=OFF > /dev/null
cmake --build build-release --target halvmt32 make_archive scan_speed -j 4 > /dev/null
