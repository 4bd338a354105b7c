#!/bin/sh
# Makes the release bundles as the README says, a plain cpack in a build
# folder, and uses them as a player would: the Debian package unpacked into
# a scratch root (lintian must find no error; the players' text and the
# tables' reasons in its doc folder), the Windows zip unpacked and run under
# Wine (its README.TXT titled with the version). Each converts the sample
# game from a folder of its own, finding the tables it ships by itself.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
sh tools/install_deps.sh lintian man-db unzip
jobs=$(nproc 2>/dev/null || echo 2)
scratch="$top/build/bundle-check"
rm -rf "$scratch"
mkdir -p "$scratch"

version=$(sed -n 's/^project(halvmt32 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

convert_sample() {  # RUNNER WHERE
  rm -rf "$2"
  mkdir -p "$2"
  cp -R sample/HALVORIX "$2/"
  status=0
  (cd "$2" && printf y | $1 --parse-xmi HALVORIX > log.txt) || status=$?
  [ "$status" -eq 2 ] || { echo "the bundle's conversion ended with status $status" >&2; cat "$2/log.txt" >&2; exit 1; }
  cmp -s "$2/HALVORIX/SOUND.OLD" sample/HALVORIX/SOUND.TRE
}

echo "== Debian package"
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DHALVMT32_TESTS=OFF -DHALVMT32_WERROR=ON > /dev/null
cmake --build build-deb -j "$jobs" > /dev/null
rm -f build-deb/*.deb
(cd build-deb && cpack > /dev/null)
deb=$(ls build-deb/halvmt32_*.deb)
lintian --fail-on error "$deb"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/halvmt32" --version
MANPATH="$root/usr/share/man" man -w halvmt32
for part in README.gz patch-table.md drum-table.md copyright; do
  [ -f "$root/usr/share/doc/halvmt32/$part" ] || { echo "the package lacks /usr/share/doc/halvmt32/$part" >&2; exit 1; }
done
# The table is found beside the program's ../share/halvmt32, as where the
# package puts it.
convert_sample "$root/usr/bin/halvmt32" "$scratch/deb-game"
echo "$deb: lintian-clean, installs, runs, converts"

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== Windows zip"
  sh tools/install_deps.sh g++-mingw-w64-x86-64 wine wine64
  export WINEPREFIX="$top/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DHALVMT32_WERROR=ON > /dev/null
  cmake --build build-win -j "$jobs" --target halvmt32 > /dev/null
  rm -f build-win/*.zip
  (cd build-win && cpack > /dev/null)
  zip=$(ls build-win/halvmt32-*-win64.zip)
  unzip -q "$zip" -d "$scratch/zip"
  folder=$(ls -d "$scratch"/zip/halvmt32-*-win64)
  for part in halvmt32.exe CONVERT.BAT RESTORE.BAT PATCHHLV.TXT DRUMHLV.TXT README.TXT patch-table.md drum-table.md; do
    [ -f "$folder/$part" ] || { echo "the zip lacks $part" >&2; exit 1; }
  done
  # The README for Windows users has CR LF line ends throughout.
  if [ "$(tr -cd '\n' < "$folder/README.TXT" | wc -c)" -ne "$(tr -cd '\r' < "$folder/README.TXT" | wc -c)" ]; then
    echo "README.TXT lacks CR LF line ends" >&2
    exit 1
  fi
  head -n 1 "$folder/README.TXT" | grep -q "HALVMT32 $version for Windows" ||
    { echo "README.TXT's title lacks the version $version" >&2; exit 1; }
  sed -n 4p "$folder/README.TXT" | grep -q "drop your game folder" ||
    { echo "README.TXT does not begin with the drop on CONVERT.BAT" >&2; exit 1; }
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  "$wine" "$folder/halvmt32.exe" --version
  convert_sample "$wine $folder/halvmt32.exe" "$scratch/zip-game"
  # Drops on CONVERT.BAT as Explorer makes them: the command interpreter
  # started with the exact line of a drop (drop_launcher.exe passes it
  # through Wine as it stands). Names with blanks come quoted, others not,
  # so a name's & and ^ reach the interpreter bare; a quoted name may end
  # in a backslash; a drive's root; the folder above the game's; SOUND.TRE
  # itself; several at once. Each is converted as --parse-xmi converts it.
  x86_64-w64-mingw32-g++ -O1 -static -o "$scratch/drop_launcher.exe" tests/support/drop_launcher.cpp
  drops="$scratch/drops"
  mkdir -p "$drops"
  for name in "With Space" "Rock&Roll" "Hat^Trick" "Up/HALVORIX" "Root" "File"; do
    mkdir -p "$drops/$name"
    cp sample/HALVORIX/SOUND.TRE "$drops/$name/"
  done
  ln -sfn "$drops/Root" "$WINEPREFIX/dosdevices/g:"
  w() { winepath -w "$1"; }
  bat=$(w "$folder/CONVERT.BAT")
  line="C:\\windows\\system32\\cmd.exe /c \"\"$bat\" \"$(w "$drops/With Space")\\\" $(w "$drops/Rock&Roll") $(w "$drops/Hat^Trick") $(w "$drops/Up")\\ G:\\ $(w "$drops/File/SOUND.TRE")\""
  printf 'yyyyyyy' | DROP_LINE="$line" "$wine" "$scratch/drop_launcher.exe" > "$drops/log.txt" 2>&1 || true
  for name in "With Space" "Rock&Roll" "Hat^Trick" "Up/HALVORIX" "Root" "File"; do
    cmp -s "$drops/$name/SOUND.TRE" "$scratch/zip-game/HALVORIX/SOUND.TRE" ||
      { echo "CONVERT.BAT did not convert \"$name\" as --parse-xmi does; the line: $line" >&2; cat "$drops/log.txt" >&2; exit 1; }
  done
  [ "$(tr -d '\r' < "$drops/log.txt" | tr '\n' ' ' | grep -o "is converted for the MT-32\." | wc -l)" -eq 6 ] ||
    { echo "CONVERT.BAT does not say, for each drop, that it worked" >&2; cat "$drops/log.txt" >&2; exit 1; }
  grep -q "Press a key to close this window." "$drops/log.txt" ||
    { echo "CONVERT.BAT does not wait before it closes" >&2; exit 1; }
  tr -d '\r' < "$drops/log.txt" | tr '\n' ' ' | grep -q "by dropping the game folder on RESTORE.BAT" ||
    { echo "CONVERT.BAT's verdict does not say how to undo by a drop" >&2; cat "$drops/log.txt" >&2; exit 1; }
  # The undo by a drop: the original back, and said so.
  restore_line="C:\\windows\\system32\\cmd.exe /c \"\"$(w "$folder/RESTORE.BAT")\" \"$(w "$drops/With Space")\"\""
  DROP_LINE="$restore_line" "$wine" "$scratch/drop_launcher.exe" < /dev/null > "$drops/restore.txt" 2>&1 || true
  cmp -s "$drops/With Space/SOUND.TRE" sample/HALVORIX/SOUND.TRE &&
    tr -d '\r' < "$drops/restore.txt" | tr '\n' ' ' | grep -q "is the original again" ||
    { echo "RESTORE.BAT did not put the original back: $restore_line" >&2; cat "$drops/restore.txt" >&2; exit 1; }
  # A double-click drops nothing: it says what to drop, and waits.
  printf 'y' | DROP_LINE="C:\\windows\\system32\\cmd.exe /c \"$bat\"" "$wine" "$scratch/drop_launcher.exe" \
    > "$drops/nothing.txt" 2>&1 || true
  grep -q "drop your game folder (the one that holds SOUND.TRE) on CONVERT.BAT" "$drops/nothing.txt" &&
    grep -q "Press a key to close this window." "$drops/nothing.txt" ||
    { echo "CONVERT.BAT opened by a double-click does not say what to drop on it" >&2; cat "$drops/nothing.txt" >&2; exit 1; }
  echo "$zip: unpacks, runs, converts"
fi
