#!/usr/bin/env bash
# Peak memory (maximum resident set) of a whole run, every way, on archives
# of every shape that could make it grow: real music at 1, 16 and 256 MiB,
# the log-heavy archive, and one text event of 16 KiB, 1 MiB and 6 MiB.
# The goal is under 4 MiB for every one.
#   bench/memory.sh
# Environment: BENCH_DIR (scratch folder), SAMPLES (default ../shared/xmi-samples).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/setup.sh
exe=$PWD/build-release/halvmt32

# NAME SIZE_MIB KIND [ARGUMENT]
archives=("real1 1 real $samples" "real16 16 real $samples" "real256 256 real $samples" "log16 16 log-heavy"
  "text16k 1 text 16" "text1m 2 text 1024" "text6m 7 text 6144")
printf 'peak memory of a run (KiB), the log to /dev/null, the backup present:\n'
for entry in "${archives[@]}"; do
  read -r name size kind argument <<< "$entry"
  dir=$work/memory-$name
  mkdir -p "$dir/game"
  cp PATCHHLV.TXT "$dir/"
  printf y > "$dir/y"
  [ -f "$dir/game/SOUND.OLD" ] || build-release/make_archive "$dir/game/SOUND.OLD" "$size" "$kind" ${argument:+"$argument"}
  line="  $(printf '%-8s' "$name")"
  worst=0
  for way in "" --parse-xmi --check "--export-mid heard"; do
    cp "$dir/game/SOUND.OLD" "$dir/game/SOUND.TRE"
    rm -rf "$dir/heard"
    rss=$( (cd "$dir" && /usr/bin/time -f %M "$exe" $way game < y 2>&1 > /dev/null) | tail -1 || true)
    line="$line  ${way%% *}: $rss"
    [ "$rss" -le "$worst" ] || worst=$rss
  done
  if [ "$worst" -lt 4096 ]; then echo "$line  (goal under 4096: met)"; else echo "$line  (goal under 4096: NOT met)"; fi
done
