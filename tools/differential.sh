#!/usr/bin/env bash
# Runs two builds of halvmt32 side by side over the same archives and says
# where they differ: standard output, standard error, exit status and the
# files left behind, for a run without options, --parse-xmi, and --check
# before and after each way and after bytes of SOUND.TRE were changed.
# The archives: the sample game, the XMI samples packed, archives of real,
# generated, log-heavy and long-text music, each cut at every block
# boundary and around it, and copies with bytes changed.
#   tools/differential.sh OLD-EXE NEW-EXE [MAKE_ARCHIVE-EXE]
# Environment: SAMPLES (default ../shared/xmi-samples), WORK (scratch
# folder), CUTS (how many random cuts and changed copies; default 40).
set -uo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
cd "$(dirname "$0")/.."
make_archive=${3:-build/make_archive}
samples=${SAMPLES:-../shared/xmi-samples}
work=${WORK:-$(mktemp -d)}
cuts=${CUTS:-40}
mkdir -p "$work/inputs"
table=$PWD/PATCHHLV.TXT
RANDOM=29

inputs=()
add() { inputs+=("$1"); }

cp sample/HALVORIX/SOUND.TRE "$work/inputs/sample.tre"
add "$work/inputs/sample.tre"
if [ -d "$samples" ]; then
  for f in "$samples"/*.xmi "$samples"/*.XMI; do
    [ -f "$f" ] || continue
    cp "$f" "$work/inputs/$(basename "$f").tre"
    chmod u+w "$work/inputs/$(basename "$f").tre"
    add "$work/inputs/$(basename "$f").tre"
  done
  "$make_archive" "$work/inputs/real1.tre" 1 real "$samples"
  "$make_archive" "$work/inputs/real3.tre" 3 real "$samples"
  add "$work/inputs/real1.tre"
fi
"$make_archive" "$work/inputs/generated1.tre" 1 generated
"$make_archive" "$work/inputs/log1.tre" 1 log-heavy
"$make_archive" "$work/inputs/text.tre" 1 text 300
add "$work/inputs/generated1.tre"
add "$work/inputs/log1.tre"
add "$work/inputs/text.tre"

# Cuts at every 64 KiB boundary and around it, and at random points.
for base in real3 generated1 log1 text; do
  f=$work/inputs/$base.tre
  [ -f "$f" ] || continue
  size=$(stat -c %s "$f")
  for ((b = 65536; b < size; b += 65536)); do
    for d in -9 -3 -1 0 1 2 7; do
      head -c $((b + d)) "$f" > "$work/inputs/$base-cut$((b + d)).tre"
      add "$work/inputs/$base-cut$((b + d)).tre"
    done
  done
  for ((i = 0; i < cuts; i++)); do
    at=$(((RANDOM * 32768 + RANDOM) % size))
    head -c "$at" "$f" > "$work/inputs/$base-rcut$at.tre"
    add "$work/inputs/$base-rcut$at.tre"
  done
done

# Copies of short music with bytes changed, so that events stop parsing.
changed() {  # FROM TO COUNT
  cp "$1" "$2"
  local size
  size=$(stat -c %s "$2")
  for ((k = 0; k < $3; k++)); do
    printf "\\x$(printf %02x $((RANDOM % 256)))" | dd of="$2" bs=1 seek=$(((RANDOM * 32768 + RANDOM) % size)) \
      conv=notrunc status=none
  done
}
for base in sample.tre DEMO.XMI.tre SPKRDEMO.XMI.tre; do
  f=$work/inputs/$base
  [ -f "$f" ] || continue
  for ((i = 0; i < cuts; i++)); do
    changed "$f" "$work/inputs/$base-changed$i.tre" $((1 + i % 5))
    add "$work/inputs/$base-changed$i.tre"
  done
done

differences=0
runs=0
# Runs both builds in copies of the same game folder; says what differs.
compare() {  # LABEL SETUP-FUNCTION ARGS...
  local label=$1 setup=$2
  shift 2
  local side
  for side in old new; do
    rm -rf "$work/$side"
    mkdir -p "$work/$side/game"
    cp "$table" "$work/$side/"
    "$setup" "$work/$side/game"
    local exe=$old
    [ "$side" = new ] && exe=$new
    (cd "$work/$side" && printf y | "$exe" "$@" > stdout 2> stderr; echo $? > status)
  done
  runs=$((runs + 1))
  local what
  for what in stdout stderr status game/SOUND.TRE game/SOUND.OLD; do
    if ! cmp -s "$work/old/$what" "$work/new/$what"; then
      if [ -e "$work/old/$what" ] || [ -e "$work/new/$what" ]; then
        echo "DIFFERS: $label: $what"
        differences=$((differences + 1))
        if [ "$differences" -le 3 ]; then diff <(cat -v "$work/old/$what") <(cat -v "$work/new/$what") | head -20; fi
      fi
    fi
  done
}

current=""
fresh() { cp "$current" "$1/SOUND.TRE"; }
# A pair that one build's conversion left (the old build's: the same pair
# for both checks).
pair_after() {  # WAY
  rm -rf "$work/pair"
  mkdir -p "$work/pair/game"
  cp "$table" "$work/pair/"
  cp "$current" "$work/pair/game/SOUND.TRE"
  (cd "$work/pair" && printf y | "$old" $1 game > /dev/null 2>&1)
}
paired() { cp "$work/pair/game/SOUND.TRE" "$work/pair/game/SOUND.OLD" "$1/"; }
paired_changed() {
  paired "$1"
  cp "$work/pair/changed.tre" "$1/SOUND.TRE"
}

for input in "${inputs[@]}"; do
  current=$input
  name=$(basename "$input")
  compare "$name, by value" fresh game
  compare "$name, --parse-xmi" fresh --parse-xmi game
  compare "$name, --check before" fresh --check game
  for way in "" --parse-xmi; do
    pair_after "$way"
    compare "$name, --check after ${way:-by value}" paired --check game
    changed "$work/pair/game/SOUND.TRE" "$work/pair/changed.tre" 3
    compare "$name, --check after ${way:-by value}, bytes changed" paired_changed --check game
  done
done
echo "$runs comparisons, $differences differences (work in $work)"
[ "$differences" -eq 0 ]
