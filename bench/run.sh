#!/usr/bin/env bash
# Times halvmt32 against cat and against a safe copy (cp to a temporary
# name, then mv over the copy: the floor of any atomic replace) on archives
# packed from the real XMI samples, at game size and large, and on a
# log-heavy one. Every timed run comes after an untimed sync, so that no
# run pays for the last one's writeback; the commands take turns within a
# round, and the medians and ranges of the rounds' ratios are printed,
# never a single run. The backup is made beforehand and the log goes to
# /dev/null, as for a player's second run.
#   bench/run.sh               all three archives
#   bench/run.sh real1 log16   some of them: real1, real256, log16, gen512
# Environment: RUNS (rounds, default 9), BENCH_DIR (scratch folder),
# SAMPLES (default ../shared/xmi-samples).
set -euo pipefail
cd "$(dirname "$0")/.."
archives=("$@")
[ ${#archives[@]} -gt 0 ] || archives=(real1 real256 log16)
runs=${RUNS:-9}
samples=${SAMPLES:-../shared/xmi-samples}
work=${BENCH_DIR:-build-release/bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -x /usr/bin/time ] || sh tools/install_deps.sh time

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHALVMT32_TESTS=OFF > /dev/null
cmake --build build-release --target halvmt32 make_archive scan_speed scan_speed_silent -j 4 > /dev/null
exe=$PWD/build-release/halvmt32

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

# Each command is one child of this shell, started from the archive's
# folder (the table is read from there): a subshell around halvmt32 alone
# cost it about 1 ms a run that cat did not pay.
run_default() { "$exe" game < y > /dev/null || [ $? -eq 2 ]; }
run_structured() { "$exe" --parse-xmi game < y > /dev/null || [ $? -eq 2 ]; }
run_cat() { cat game/SOUND.OLD > copy; }
run_safe_copy() { cp game/SOUND.OLD copy.tmp && mv copy.tmp copy2; }

goal() {  # LABEL VALUE LIMIT
  awk -v l="$1" -v v="$2" -v m="$3" 'BEGIN {printf "  %-46s %5.2f  (goal %.1f: %s)\n", l, v, m, v <= m ? "met" : "NOT met"}'
}

for archive in "${archives[@]}"; do
  kind=${archive%%[0-9]*}
  size=${archive#"$kind"}
  dir=$work/$archive
  mkdir -p "$dir/game"
  cp PATCHHLV.TXT "$dir/"
  printf y > "$dir/y"
  if [ ! -f "$dir/game/SOUND.OLD" ] || [ "$(stat -c %s "$dir/game/SOUND.OLD")" -ne $((size * 1024 * 1024)) ]; then
    case $kind in
      real) build-release/make_archive "$dir/game/SOUND.OLD" "$size" real "$samples" ;;
      log) build-release/make_archive "$dir/game/SOUND.OLD" "$size" log-heavy ;;
      gen) build-release/make_archive "$dir/game/SOUND.OLD" "$size" generated ;;
    esac
  fi
  cp "$dir/game/SOUND.OLD" "$dir/game/SOUND.TRE"
  cat "$dir/game/SOUND.OLD" > /dev/null
  cd "$dir"
  run_default
  : > "$work/t"
  for ((i = 0; i < runs; i++)); do
    # The commands take turns, starting with another one each round.
    order=(default structured cat safe_copy)
    shift_by=$((i % 4))
    order=("${order[@]:$shift_by}" "${order[@]:0:$shift_by}")
    declare -A took=()
    for command in "${order[@]}"; do took[$command]=$(timed "run_$command"); done
    echo "${took[default]} ${took[structured]} ${took[cat]} ${took[safe_copy]}" >> "$work/t"
  done
  cd "$OLDPWD"
  cmp -s "$dir/game/SOUND.OLD" "$dir/copy" || { echo "cat's copy differs" >&2; exit 1; }
  # A completed run ends with status 2.
  rss_default=$( (cd "$dir" && /usr/bin/time -f %M "$exe" game < y 2>&1 > /dev/null) | tail -1 || true)
  rss_structured=$( (cd "$dir" && /usr/bin/time -f %M "$exe" --parse-xmi game < y 2>&1 > /dev/null) | tail -1 || true)
  col() { awk -v c="$1" '{print $c}' "$work/t"; }
  ratio() { awk -v a="$1" -v b="$2" '{print $a / $b}' "$work/t"; }
  echo "== $archive: $size MiB of $kind music, $runs rounds (median seconds; ratios: median, range)"
  printf '  halvmt32 %.4f s, --parse-xmi %.4f s, cat %.4f s, safe copy %.4f s; peak RSS %s / %s KiB\n' \
    "$(col 1 | median)" "$(col 2 | median)" "$(col 3 | median)" "$(col 4 | median)" "$rss_default" "$rss_structured"
  for pair in "1 3 halvmt32 / cat" "1 4 halvmt32 / safe copy" "2 3 --parse-xmi / cat" "2 4 --parse-xmi / safe copy" \
    "2 1 --parse-xmi / halvmt32"; do
    read -r a b label <<< "$pair"
    printf '  %-28s %5.2f  (%s)\n' "$label" "$(ratio "$a" "$b" | median)" "$(ratio "$a" "$b" | range)"
  done
  goal "--parse-xmi / halvmt32" "$(ratio 2 1 | median)" 1.5
  case $archive in
    real1)
      goal "halvmt32 / cat, game size" "$(ratio 1 3 | median)" 1.0
      goal "--parse-xmi / cat, game size" "$(ratio 2 3 | median)" 1.2 ;;
    real256)
      goal "halvmt32 / safe copy, large" "$(ratio 1 4 | median)" 1.2
      goal "--parse-xmi / safe copy, large" "$(ratio 2 4 | median)" 1.5 ;;
  esac
  for rss in "$rss_default" "$rss_structured"; do
    [ "$rss" -lt 4096 ] || echo "  peak RSS $rss KiB: NOT under 4 MiB"
  done
  echo "  in memory (the converters alone, output and log to /dev/null; no log: its functions empty):"
  build-release/scan_speed "$dir/game/SOUND.OLD" 5 2>&1 | sed 's/^/    /'
  silent=$(build-release/scan_speed_silent "$dir/game/SOUND.OLD" 5 2>&1)
  echo "$silent" | sed 's/^/    /'
  if [ "$kind" = real ]; then
    speed=$(echo "$silent" | awk '/^default, no log/ {print $4}')
    awk -v v="$speed" 'BEGIN {printf "  %-46s %5.2f  (goal at least 3.0 GB/s: %s)\n", "default in memory, no log, GB/s", v, (v >= 3) ? "met" : "NOT met"}'
  fi
  rm -f "$dir/copy" "$dir/copy2"
done
