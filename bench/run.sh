#!/usr/bin/env bash
# Times each way of halvmt32 beside the release it must beat (fb7c6de,
# 1.2.0, built afresh in this run) and against the floor of an atomic
# converter that checks its backup (bench/floor.c: read SOUND.OLD beside
# SOUND.TRE and compare them, a channel for every byte from 0x80 to 0xEF in
# a loop the compiler vectorises, a new file flushed to the disk and
# renamed over SOUND.TRE; built here, static), on 1, 16 and 256 MiB of real
# music packed whole from the XMI samples, pinned to one processor
# (taskset). Every timed run comes after an untimed sync, the commands take
# turns within a round, and each goal is printed with the median and the
# range of the rounds' ratios and its verdict. Then, at 1 MiB, the
# converters' speed in memory and --export-mid against wildmidi -x run once
# per XMI file of the same archive; the cost per MiB at 256 against 16 MiB;
# the peak memory.
#   bench/run.sh               all three archives
#   bench/run.sh real1         one: real1, real16 or real256
# Environment: RUNS (rounds; default 41 at 1 MiB, where one run varies by
# a tenth, 9 at 16 MiB, 5 at 256 MiB), CPU (the processor; default 1),
# RELEASE (the commit to time beside; default fb7c6de), BENCH_DIR (scratch
# folder), SAMPLES (default ../shared/xmi-samples).
#
# The goals are those we hold on heavier real music, less a fifth: this
# archive of the samples reads 15-25% faster (1.10 here for 1.35 there).
set -euo pipefail
cd "$(dirname "$0")/.."
archives=("$@")
[ ${#archives[@]} -gt 0 ] || archives=(real1 real16 real256)
pin="taskset -c ${CPU:-1}"
release=${RELEASE:-fb7c6de}
. bench/setup.sh
rm -f "$work/failures"
command -v wildmidi > /dev/null || sh tools/install_deps.sh wildmidi
build_release "$release"
cc -O3 -static -o build-release/floor bench/floor.c 2> /dev/null || cc -O3 -o build-release/floor bench/floor.c
exe=$PWD/build-release/halvmt32
old=$work/release-$release/build/halvmt32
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
# the archive's folder, where the table is; each program converts a game
# folder of its own (the release would refuse a SOUND.TRE that this build
# converted, and so take no time). --check comes after a conversion, on the
# pair it left. The release has no --yes: it reads its answer. A status
# that is not the one of a run that went through is noted, and ends the
# bench with an error once its figures are printed.
expect() {  # STATUS WANTED... : notes STATUS unless it is among the wanted
  local status=$1 wanted
  shift
  for wanted in "$@"; do [ "$status" -ne "$wanted" ] || return 0; done
  echo "$FUNCNAME: status $status in $PWD" >> "$work/failures"
}
run_floor() { $pin "$floor" floor; }
run_default() { $pin "$exe" --yes game > /dev/null 2>&1 || expect $? 2; }
run_default_old() { $pin "$old" old < y > /dev/null 2>&1 || expect $? 2; }
run_structured() { $pin "$exe" --parse-xmi --yes game > /dev/null 2>&1 || expect $? 2; }
run_structured_old() { $pin "$old" --parse-xmi old < y > /dev/null 2>&1 || expect $? 2; }
run_check() { $pin "$exe" --check game > /dev/null || expect $? 0 1; }
run_check_old() { $pin "$old" --check old > /dev/null || expect $? 0 1; }
run_export() { $pin "$exe" --export-mid heard game > /dev/null || expect $? 0; }
# wildmidi reads no FORM XMID without its XDIR (header_no_xdir.xmi): 1.
run_wildmidi() {
  local file
  for file in xmi/*.XMI; do $pin wildmidi -x "wild/${file#xmi/}.mid" "$file" > /dev/null 2>&1 || expect $? 0 1; done
}

# LABEL COLUMN OLD_COLUMN LIMIT: the median ratio to the floor (column 1)
# of this build and of the release, with their ranges, against the goal.
goal() {
  local label=$1 now old_ratios limit=$4
  now=$(awk -v c="$2" '{print $c / $1}' "$work/t")
  old_ratios=$(awk -v c="$3" '{print $c / $1}' "$work/t")
  awk -v l="$label" -v v="$(echo "$now" | median)" -v r="$(echo "$now" | range)" \
    -v o="$(echo "$old_ratios" | median)" -v orr="$(echo "$old_ratios" | range)" -v lim="$limit" -v rel="$release" \
    'BEGIN {printf "  %-28s %5.2f (%s)   %s %5.2f (%s)   goal at most %.2f: %s\n", l, v, r, rel, o, orr, lim,
            v <= lim ? "met" : "NOT met"}'
}

commands=(floor default default_old structured structured_old check check_old)
declare -A per_mib=()
for archive in "${archives[@]}"; do
  size=${archive#real}
  runs=${RUNS:-$([ "$size" -le 1 ] && echo 41 || ([ "$size" -le 16 ] && echo 9 || echo 5))}
  dir=$work/$archive
  mkdir -p "$dir/game"
  cp PATCHHLV.TXT "$dir/"
  printf y > "$dir/y"
  if [ ! -f "$dir/game/SOUND.OLD" ] || [ "$(stat -c %s "$dir/game/SOUND.OLD")" -ne $((size * 1024 * 1024)) ] ||
    { [ "$size" -le 1 ] && [ ! -d "$dir/xmi" ]; }; then
    rm -rf "$dir/xmi"
    files=()
    if [ "$size" -le 1 ]; then
      mkdir -p "$dir/xmi"
      files=("$dir/xmi")
    fi
    build-release/make_archive "$dir/game/SOUND.OLD" "$size" real "$samples" "${files[@]}"
  fi
  for folder in old floor; do
    mkdir -p "$dir/$folder"
    cp "$dir/game/SOUND.OLD" "$dir/$folder/"
  done
  for folder in game old floor; do cp "$dir/game/SOUND.OLD" "$dir/$folder/SOUND.TRE"; done
  echo "== $archive: $size MiB of real music, $runs rounds, $(date -u +%Y-%m-%d), one processor, beside $release"
  cd "$dir"
  run_structured  # a second run's state: the backup made, SOUND.TRE converted
  run_structured_old
  : > "$work/t"
  for ((i = 0; i < runs; i++)); do
    shift_by=$((i % ${#commands[@]}))
    order=("${commands[@]:$shift_by}" "${commands[@]:0:$shift_by}")
    declare -A took=()
    for command in "${order[@]}"; do took[$command]=$(timed "run_$command"); done
    line=""
    for command in "${commands[@]}"; do line="$line ${took[$command]}"; done
    echo "$line" >> "$work/t"
  done
  cd "$OLDPWD"
  col() { awk -v c="$1" '{print $c}' "$work/t" | median; }
  printf '  medians (s): floor %.4f; halvmt32 %.4f, %s %.4f; --parse-xmi %.4f, %s %.4f; --check %.4f, %s %.4f\n' \
    "$(col 1)" "$(col 2)" "$release" "$(col 3)" "$(col 4)" "$release" "$(col 5)" "$(col 6)" "$release" "$(col 7)"
  for c in 1 2 4 6; do per_mib[$size.$c]=$(awk -v t="$(col $c)" -v s="$size" 'BEGIN {print t / s}'); done
  echo "  time / floor with its guard   this build            the release"
  if [ "$size" -le 1 ]; then
    goal "halvmt32 --yes" 2 3 1.10
    goal "--parse-xmi" 4 5 1.10
    goal "--check" 6 7 1.63
    echo "  in memory (the converters alone, output and log to /dev/null):"
    speeds=$($pin build-release/scan_speed "$dir/game/SOUND.OLD" 5 2>&1)
    echo "$speeds" | sed 's/^/    /'
    old_speed=$($pin "$work/release-$release/build/scan_speed" "$dir/game/SOUND.OLD" 5 2>&1 | awk '$1 == "parse-xmi" {print $2}')
    speed=$(echo "$speeds" | awk '$1 == "parse-xmi" {print $2}')
    awk -v v="$speed" -v o="$old_speed" -v rel="$release" \
      'BEGIN {printf "  %-28s %5.2f GB/s (%s %.2f)  goal at least 0.98: %s\n", "--parse-xmi in memory", v, rel, o,
              (v >= 0.98 ? "met" : "NOT met")}'
    # --export-mid against wildmidi -x over the same XMI files, in turns.
    : > "$work/e"
    cd "$dir"
    for ((i = 0; i < runs; i++)); do
      rm -rf heard wild
      mkdir wild
      if [ $((i % 2)) -eq 0 ]; then
        e=$(timed run_export)
        w=$(timed run_wildmidi)
      else
        w=$(timed run_wildmidi)
        e=$(timed run_export)
      fi
      echo "$e $w" >> "$work/e"
    done
    xmi_files=$(ls xmi | wc -l)
    cd "$OLDPWD"
    ratios=$(awk '{print $1 / $2}' "$work/e")
    awk -v e="$(awk '{print $1}' "$work/e" | median)" -v w="$(awk '{print $2}' "$work/e" | median)" \
      -v n="$xmi_files" -v v="$(echo "$ratios" | median)" -v r="$(echo "$ratios" | range)" \
      'BEGIN {printf "  --export-mid %.4f s, wildmidi -x over its %d XMI files %.4f s\n", e, n, w;
              printf "  %-28s %5.2f (%s)   goal at most 0.27: %s\n", "--export-mid / wildmidi -x", v, r,
                     v <= 0.27 ? "met" : "NOT met"}'
  elif [ "$size" -ge 256 ]; then
    goal "halvmt32 --yes" 2 3 1.22
    goal "--parse-xmi" 4 5 1.63
    goal "--check" 6 7 1.63
  fi
  rm -f "$dir/floor/.floor-new"
done
if [ -n "${per_mib[16.1]:-}" ] && [ -n "${per_mib[256.1]:-}" ]; then
  echo "== cost per MiB at 256 MiB against 16 MiB"
  names=("" floor "halvmt32 --yes" "" --parse-xmi "" --check)
  for c in 1 2 4 6; do
    awk -v l="${names[$c]}" -v a="${per_mib[256.$c]}" -v b="${per_mib[16.$c]}" \
      'BEGIN {v = a / b; printf "  %-28s %5.2f  goal at most 1.10: %s\n", l, v, v <= 1.1 ? "met" : "NOT met"}'
  done
fi
echo "== peak memory"
bench/memory.sh | tail -n +2
if [ -s "$work/failures" ]; then
  echo "runs that did not go through (their times are no measure):" >&2
  sort "$work/failures" | uniq -c >&2
  exit 1
fi
