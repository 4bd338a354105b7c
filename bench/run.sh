#!/usr/bin/env bash
# Times halvmt32 (backup present, log to /dev/null), halvmt32 --parse-xmi and
# halvmt32 --check against the floor of an atomic converter that checks its
# backup (bench/floor.c: read SOUND.OLD beside SOUND.TRE and compare them, a
# channel for every byte from 0x80 to 0xEF in a loop the compiler
# vectorises, a new file flushed to the disk and renamed over SOUND.TRE;
# built here, static), on 1, 16 and 256 MiB of real music packed from the
# XMI samples, pinned to one processor (taskset). Every timed run comes
# after an untimed sync, the commands take turns within a round, and each
# goal is printed with the median and the range of the rounds' ratios and
# its verdict; then the cost per MiB at 256 against 16 MiB, the converters'
# speed in memory, and the peak memory.
#   bench/run.sh               all three archives
#   bench/run.sh real1         one: real1, real16 or real256
# Environment: RUNS (rounds; default 41 at 1 MiB, where one run varies by
# a tenth, 9 at 16 MiB, 5 at 256 MiB), CPU (the processor; default 1),
# BENCH_DIR (scratch folder), SAMPLES (default ../shared/xmi-samples).
set -euo pipefail
cd "$(dirname "$0")/.."
archives=("$@")
[ ${#archives[@]} -gt 0 ] || archives=(real1 real16 real256)
pin="taskset -c ${CPU:-1}"
. bench/setup.sh
cc -O3 -static -o build-release/floor bench/floor.c 2> /dev/null || cc -O3 -o build-release/floor bench/floor.c
exe=$PWD/build-release/halvmt32
floor=$PWD/build-release/floor

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
range() { sort -g | awk 'NR==1 {lo=$1} {hi=$1} END {printf "%.2f-%.2f", lo, hi}'; }

# Runs "$@" once after an untimed sync; prints its wall time in seconds.
timed() {
  sync
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f\n", b - a}'
}

# Each command is one child of this shell (through taskset), started from
# the archive's folder, where the table is. --check comes after a
# conversion, on the pair it left.
run_floor() { $pin "$floor" game; }
run_default() { $pin "$exe" game < y > /dev/null 2>&1 || [ $? -eq 2 ]; }
run_structured() { $pin "$exe" --parse-xmi game < y > /dev/null 2>&1 || [ $? -eq 2 ]; }
run_check() { $pin "$exe" --check game > /dev/null || [ $? -le 1 ]; }

goal() {  # LABEL RATIOS LIMIT
  local label=$1 values=$2 limit=$3
  local m r
  m=$(echo "$values" | median)
  r=$(echo "$values" | range)
  awk -v l="$label" -v v="$m" -v r="$r" -v lim="$limit" \
    'BEGIN {printf "  %-44s %5.2f (%s)  goal at most %.2f: %s\n", l, v, r, lim, v <= lim ? "met" : "NOT met"}'
}

commands=(floor default structured check)
declare -A per_mib=()
for archive in "${archives[@]}"; do
  size=${archive#real}
  runs=${RUNS:-$([ "$size" -le 1 ] && echo 41 || ([ "$size" -le 16 ] && echo 9 || echo 5))}
  dir=$work/$archive
  mkdir -p "$dir/game"
  cp PATCHHLV.TXT "$dir/"
  printf y > "$dir/y"
  if [ ! -f "$dir/game/SOUND.OLD" ] || [ "$(stat -c %s "$dir/game/SOUND.OLD")" -ne $((size * 1024 * 1024)) ]; then
    build-release/make_archive "$dir/game/SOUND.OLD" "$size" real "$samples"
  fi
  cp "$dir/game/SOUND.OLD" "$dir/game/SOUND.TRE"
  echo "== $archive: $size MiB of real music, $runs rounds, $(date -u +%Y-%m-%d), one processor"
  cd "$dir"
  run_structured  # a second run's state: the backup made, SOUND.TRE converted
  : > "$work/t"
  for ((i = 0; i < runs; i++)); do
    shift_by=$((i % ${#commands[@]}))
    order=("${commands[@]:$shift_by}" "${commands[@]:0:$shift_by}")
    declare -A took=()
    for command in "${order[@]}"; do took[$command]=$(timed "run_$command"); done
    echo "${took[floor]} ${took[default]} ${took[structured]} ${took[check]}" >> "$work/t"
  done
  cd "$OLDPWD"
  ratio() { awk -v a="$1" -v b="$2" '{print $a / $b}' "$work/t"; }
  col() { awk -v c="$1" '{print $c}' "$work/t" | median; }
  printf '  medians: floor %.4f s, halvmt32 %.4f s, --parse-xmi %.4f s, --check %.4f s\n' \
    "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)"
  for c in 1 2 3 4; do per_mib[$size.$c]=$(awk -v t="$(col $c)" -v s="$size" 'BEGIN {print t / s}'); done
  if [ "$size" -le 1 ]; then
    goal "halvmt32 / floor with its guard" "$(ratio 2 1)" 1.10
    goal "--parse-xmi / floor with its guard" "$(ratio 3 1)" 1.35
    goal "--check / floor with its guard" "$(ratio 4 1)" 2.0
    echo "  in memory (the converters alone, output and log to /dev/null):"
    speeds=$($pin build-release/scan_speed "$dir/game/SOUND.OLD" 5 2>&1)
    echo "$speeds" | sed 's/^/    /'
    speed=$(echo "$speeds" | awk '$1 == "parse-xmi" {print $2}')
    awk -v v="$speed" 'BEGIN {printf "  %-44s %5.2f GB/s  goal at least 0.80: %s\n", "--parse-xmi in memory", v, (v >= 0.8 ? "met" : "NOT met")}'
  elif [ "$size" -ge 256 ]; then
    goal "halvmt32 / floor with its guard" "$(ratio 2 1)" 1.5
    goal "--parse-xmi / floor with its guard" "$(ratio 3 1)" 2.2
  fi
  rm -f "$dir/game/.floor-new"
done
if [ -n "${per_mib[16.1]:-}" ] && [ -n "${per_mib[256.1]:-}" ]; then
  echo "== cost per MiB at 256 MiB against 16 MiB"
  names=("" floor halvmt32 --parse-xmi --check)
  for c in 1 2 3 4; do
    awk -v l="${names[$c]}" -v a="${per_mib[256.$c]}" -v b="${per_mib[16.$c]}" \
      'BEGIN {v = a / b; printf "  %-44s %5.2f  goal at most 1.10: %s\n", l, v, v <= 1.1 ? "met" : "NOT met"}'
  done
fi
echo "== peak memory"
bench/memory.sh | tail -n +2
