#!/usr/bin/env bash
# Instructions per byte (valgrind's callgrind, every thread) of each way of
# this build and of the release beside it (fb7c6de, 1.2.0), on 1 MiB of real
# music packed from the XMI samples, each program in a game folder of its
# own in a second run's state (the backup made, SOUND.TRE converted the
# other way). Counts do not vary from run to run, as times do.
#   bench/instructions.sh
# Environment: RELEASE (default fb7c6de), BENCH_DIR, SAMPLES.
set -euo pipefail
cd "$(dirname "$0")/.."
release=${RELEASE:-fb7c6de}
. bench/setup.sh
command -v valgrind > /dev/null || sh tools/install_deps.sh valgrind
[ -x "$work/release-$release/build/halvmt32" ] || build_release "$release"
dir=$work/instructions
rm -rf "$dir"
mkdir -p "$dir"
build-release/make_archive "$dir/SOUND.OLD" 1 real "$samples"
bytes=$(stat -c %s "$dir/SOUND.OLD")

# PROGRAM WAY...: the instructions of one run, after a run of the other way.
count() {
  local exe=$1 game=$dir/game-$RANDOM
  shift
  mkdir -p "$game"
  cp PATCHHLV.TXT "$dir/"
  cp "$dir/SOUND.OLD" "$game/SOUND.OLD"
  cp "$dir/SOUND.OLD" "$game/SOUND.TRE"
  local before=--parse-xmi
  [ "${1:-}" = --parse-xmi ] && before=""
  (cd "$dir" && printf y | "$exe" $before "$(basename "$game")" > /dev/null 2>&1) || true
  (cd "$dir" && printf y | valgrind --tool=callgrind --callgrind-out-file=/dev/null "$exe" "$@" "$(basename "$game")" \
    > /dev/null 2> "$dir/log") || true
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/log" | awk -v b="$bytes" '{s += $1} END {printf "%.1f", s / b}'
}

old=$work/release-$release/build/halvmt32
new=$PWD/build-release/halvmt32
printf 'instructions per byte, 1 MiB of real music, a second run:\n'
printf '  %-14s %8s %8s\n' way "this" "$release"
for way in "" --parse-xmi --check; do
  printf '  %-14s %8s %8s\n' "${way:-default}" "$(count "$new" $way)" "$(count "$old" $way)"
done
printf '  %-14s %8s %8s\n' --export-mid "$(count "$new" --export-mid "heard-$RANDOM")" "-"
