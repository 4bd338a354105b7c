#!/bin/sh
# Runs the README's commands as they are written there: every ```sh block
# that follows a line "<!-- ci: run -->", in order, from the top of the
# repository, with a scratch HOME so that an install lands there.
set -eu
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk -v dir="$scratch" '
  /^<!-- ci: run -->$/ { marked = 1; next }
  marked && /^```sh$/ { inside = 1; n++; file = sprintf("%s/block%02d.sh", dir, n); next }
  inside && /^```$/ { inside = 0; marked = 0; close(file); next }
  inside { print > file; next }
  { marked = 0 }
' README.md
count=$(ls "$scratch"/block*.sh 2>/dev/null | wc -l)
[ "$count" -gt 0 ] || { echo "no README block is marked for CI" >&2; exit 1; }
for block in "$scratch"/block*.sh; do
  echo "== README: $(head -n 1 "$block")"
  HOME="$scratch/home" sh -eu "$block"
done
echo "$count README blocks ran as written"
