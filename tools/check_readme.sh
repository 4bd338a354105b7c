#!/bin/sh
# Holds the README (and docs/building.md) to the program:
# - every ```sh block that follows a line "<!-- ci: run -->" runs as it is
#   written, in order, from the top of the repository, with a scratch HOME
#   so that an install lands there;
# - every ```text block that follows a line "<!-- ci: output of: COMMANDS -->"
#   is what COMMANDS print, run in a fresh copy of the sample game (the
#   folder HALVORIX and PATCHHLV.TXT) with build/halvmt32 as halvmt32.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk -v dir="$scratch" '
  /^<!-- ci: run -->$/ { marked = "run"; next }
  /^<!-- ci: output of: .* -->$/ {
    marked = "output"; command = $0
    sub(/^<!-- ci: output of: /, "", command); sub(/ -->$/, "", command)
    next
  }
  marked == "run" && /^```sh$/ { inside = 1; n++; file = sprintf("%s/block%02d.sh", dir, n); next }
  marked == "output" && /^```text$/ {
    inside = 1; t++
    file = sprintf("%s/transcript%02d.txt", dir, t)
    print command > sprintf("%s/transcript%02d.cmd", dir, t)
    close(sprintf("%s/transcript%02d.cmd", dir, t))
    next
  }
  inside && /^```$/ { inside = 0; marked = ""; close(file); next }
  inside { print > file; next }
  { marked = "" }
' README.md docs/building.md
count=$(ls "$scratch"/block*.sh 2>/dev/null | wc -l)
[ "$count" -gt 0 ] || { echo "no README block is marked for CI" >&2; exit 1; }
for block in "$scratch"/block*.sh; do
  echo "== README: $(head -n 1 "$block")"
  HOME="$scratch/home" sh -eu "$block"
done
echo "$count blocks of the README and docs/building.md ran as written"

[ -x build/halvmt32 ] || cmake --build build --target halvmt32 > /dev/null
mkdir -p "$scratch/bin"
ln -s "$top/build/halvmt32" "$scratch/bin/halvmt32"
transcripts=0
for expected in "$scratch"/transcript*.txt; do
  [ -f "$expected" ] || break
  command=$(cat "${expected%.txt}.cmd")
  game="$scratch/game$transcripts"
  mkdir -p "$game"
  cp -R sample/HALVORIX PATCHHLV.TXT "$game/"
  (cd "$game" && PATH="$scratch/bin:$PATH" sh -c "$command" > "$scratch/actual.txt" 2>/dev/null) || true
  if ! cmp -s "$expected" "$scratch/actual.txt"; then
    echo "the README's transcript of \"$command\" is not what the program prints:" >&2
    diff "$expected" "$scratch/actual.txt" >&2 || true
    exit 1
  fi
  transcripts=$((transcripts + 1))
done
[ "$transcripts" -gt 0 ] || { echo "no README transcript is marked for CI" >&2; exit 1; }
echo "$transcripts README transcripts are what the program prints"
