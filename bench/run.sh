#!/usr/bin/env bash
# Times halvmt32 against cat (and cp) on large generated archives.
#   bench/run.sh [SIZE_MIB ...]     default: 16 512
# Environment: RUNS (pairs per size, default 7), BENCH_DIR (scratch folder).
# Each round runs halvmt32, cat, cp and dd (bs=64K: a copy through user
# space, where cat and cp may copy inside the kernel) on the same file,
# with the backup already made and the log going to /dev/null; medians of
# the rounds are printed, never a single run.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 512)
runs=${RUNS:-7}
work=${BENCH_DIR:-build-release/bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -x /usr/bin/time ] || sh tools/install_deps.sh time

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DHALVMT32_TESTS=OFF >/dev/null
cmake --build build-release --target halvmt32 make_archive -j 4 >/dev/null
exe=$PWD/build-release/halvmt32

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# Runs a command, prints "SECONDS PEAK_RSS_KIB".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@"
  end=$(date +%s%N)
  echo "$(awk -v ns=$((end - start)) 'BEGIN {printf "%.4f", ns / 1e9}') $(cat "$work/rss")"
}

mkdir -p "$work"
printf '%8s %6s %10s %10s %10s %10s %8s %10s %10s %10s\n' MiB runs halvmt32_s cat_s cp_s dd_s ratio rss_h_KiB rss_cat_KiB rss_cp_KiB
for size in "${sizes[@]}"; do
  dir=$work/$size
  mkdir -p "$dir/game"
  cp PATCHHLV.TXT "$dir/"
  if [ ! -f "$dir/game/SOUND.OLD" ] || [ "$(stat -c %s "$dir/game/SOUND.OLD")" -ne $((size * 1024 * 1024)) ]; then
    build-release/make_archive "$dir/game/SOUND.OLD" "$size"
  fi
  cp "$dir/game/SOUND.OLD" "$dir/game/SOUND.TRE"
  cat "$dir/game/SOUND.OLD" > /dev/null
  : > "$work/h"; : > "$work/c"; : > "$work/p"; : > "$work/d"; : > "$work/r"
  for ((i = 0; i < runs; i++)); do
    read -r th rh < <(cd "$dir" && measure sh -c 'printf y | "$0" game > /dev/null; [ $? -eq 2 ]' "$exe")
    read -r tc rc < <(measure sh -c 'cat "$0" > "$1"' "$dir/game/SOUND.OLD" "$dir/copy")
    read -r tp rp < <(measure cp "$dir/game/SOUND.OLD" "$dir/copy2")
    read -r td rd < <(measure dd if="$dir/game/SOUND.OLD" of="$dir/copy3" bs=64K status=none)
    echo "$th $rh" >> "$work/h"; echo "$tc $rc" >> "$work/c"; echo "$tp $rp" >> "$work/p"; echo "$td" >> "$work/d"
    awk -v a="$th" -v b="$tc" 'BEGIN {print a / b}' >> "$work/r"
  done
  cmp -s "$dir/game/SOUND.OLD" "$dir/copy" || { echo "cat copy differs" >&2; exit 1; }
  printf '%8s %6s %10s %10s %10s %10s %8.2f %10s %10s %10s\n' "$size" "$runs" \
    "$(cut -d' ' -f1 "$work/h" | median)" "$(cut -d' ' -f1 "$work/c" | median)" "$(cut -d' ' -f1 "$work/p" | median)" \
    "$(median < "$work/d")" \
    "$(median < "$work/r")" \
    "$(cut -d' ' -f2 "$work/h" | sort -n | tail -1)" "$(cut -d' ' -f2 "$work/c" | sort -n | tail -1)" \
    "$(cut -d' ' -f2 "$work/p" | sort -n | tail -1)"
  rm -f "$dir/copy" "$dir/copy2" "$dir/copy3"
done
echo "ratio: median of the per-round halvmt32/cat wall-time ratios; RSS: the largest peak of the rounds"
