#!/usr/bin/env bash
# Times halvmt32 (backup present, log to /dev/null) and halvmt32 --parse-xmi
# against the floor of an atomic converter (bench/floor.c: read SOUND.OLD,
# a 256-entry table, a new file renamed over SOUND.TRE; built here, static),
# cat SOUND.OLD > copy, and the safe copy (cp to a temporary name, mv over
# the copy), on 1 and 256 MiB of real music packed from the XMI samples,
# pinned to one, two and four processors (taskset). Every timed run comes
# after an untimed sync, the commands take turns within a round, and each
# goal is printed with the median and the range of the rounds' ratios and
# its verdict; then the converters' speed in memory and the peak memory.
#   bench/run.sh               both archives
#   bench/run.sh real1         one: real1 or real256
# Environment: RUNS (rounds; default 41 at 1 MiB, where one run varies by
# a tenth and the medians of 15 rounds lay 0.05 apart from run to run; 5 at
# 256 MiB), CPUS (default "1 2 4"), BENCH_DIR (scratch folder), SAMPLES
# (default ../shared/xmi-samples).
set -euo pipefail
cd "$(dirname "$0")/.."
archives=("$@")
[ ${#archives[@]} -gt 0 ] || archives=(real1 real256)
cpus=${CPUS:-1 2 4}
. bench/setup.sh
cc -O2 -static -o build-release/floor bench/floor.c 2> /dev/null || cc -O2 -o build-release/floor bench/floor.c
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
# the archive's folder, where the table is.
run_floor() { $pin "$floor" game; }
run_default() { $pin "$exe" game < y > /dev/null || [ $? -eq 2 ]; }
run_structured() { $pin "$exe" --parse-xmi game < y > /dev/null || [ $? -eq 2 ]; }
run_cat() { $pin cat game/SOUND.OLD > copy; }
run_safe_copy() { $pin sh -c 'cp game/SOUND.OLD copy.tmp && mv copy.tmp copy2'; }

goal() {  # LABEL RATIOS-FILE-COLUMNS LIMIT
  local label=$1 values=$2 limit=$3
  local m r
  m=$(echo "$values" | median)
  r=$(echo "$values" | range)
  awk -v l="$label" -v v="$m" -v r="$r" -v lim="$limit" \
    'BEGIN {printf "  %-44s %5.2f (%s)  goal %.2f: %s\n", l, v, r, lim, v <= lim ? "met" : "NOT met"}'
}

commands=(floor default structured cat safe_copy)
for archive in "${archives[@]}"; do
  size=${archive#real}
  runs=${RUNS:-$([ "$size" -le 4 ] && echo 41 || echo 5)}
  dir=$work/$archive
  mkdir -p "$dir/game"
  cp PATCHHLV.TXT "$dir/"
  printf y > "$dir/y"
  if [ ! -f "$dir/game/SOUND.OLD" ] || [ "$(stat -c %s "$dir/game/SOUND.OLD")" -ne $((size * 1024 * 1024)) ]; then
    build-release/make_archive "$dir/game/SOUND.OLD" "$size" real "$samples"
  fi
  cp "$dir/game/SOUND.OLD" "$dir/game/SOUND.TRE"
  echo "== $archive: $size MiB of real music, $runs rounds, $(date -u +%Y-%m-%d), $(nproc) processors here"
  for n in $cpus; do
    pin="taskset -c 0-$((n - 1))"
    cd "$dir"
    run_default  # a second run's state: the backup made, SOUND.TRE converted
    : > "$work/t"
    for ((i = 0; i < runs; i++)); do
      shift_by=$((i % ${#commands[@]}))
      order=("${commands[@]:$shift_by}" "${commands[@]:0:$shift_by}")
      declare -A took=()
      for command in "${order[@]}"; do took[$command]=$(timed "run_$command"); done
      echo "${took[floor]} ${took[default]} ${took[structured]} ${took[cat]} ${took[safe_copy]}" >> "$work/t"
    done
    cd "$OLDPWD"
    ratio() { awk -v a="$1" -v b="$2" '{print $a / $b}' "$work/t"; }
    col() { awk -v c="$1" '{print $c}' "$work/t" | median; }
    printf '  %d processor(s), medians: floor %.4f s, halvmt32 %.4f s, --parse-xmi %.4f s, cat %.4f s, safe copy %.4f s\n' \
      "$n" "$(col 1)" "$(col 2)" "$(col 3)" "$(col 4)" "$(col 5)"
    printf '  %-44s %5.2f (%s)\n' "floor / cat" "$(ratio 1 4 | median)" "$(ratio 1 4 | range)"
    if [ "$size" -le 4 ]; then
      goal "halvmt32 / floor" "$(ratio 2 1)" 1.05
      goal "--parse-xmi / floor" "$(ratio 3 1)" 1.25
    else
      printf '  %-44s %5.2f (%s)\n' "floor / safe copy" "$(ratio 1 5 | median)" "$(ratio 1 5 | range)"
      goal "halvmt32 / safe copy" "$(ratio 2 5)" 1.0
      goal "--parse-xmi / safe copy" "$(ratio 3 5)" 1.2
    fi
  done
  rm -f "$dir/copy" "$dir/copy2"
  echo "  in memory (the converters alone, output and log to /dev/null):"
  speeds=$(build-release/scan_speed "$dir/game/SOUND.OLD" 5 2>&1)
  echo "$speeds" | sed 's/^/    /'
  for pair in "default 5.0" "parse-xmi 2.5"; do
    read -r way least <<< "$pair"
    speed=$(echo "$speeds" | awk -v w="$way" '$1 == w {print $2}')
    awk -v w="$way" -v v="$speed" -v l="$least" \
      'BEGIN {printf "  %-44s %5.2f GB/s  goal at least %.1f: %s\n", w " in memory", v, l, (v >= l ? "met" : "NOT met")}'
  done
done
echo "== peak memory"
bench/memory.sh | tail -n +2
