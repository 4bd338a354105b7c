#!/bin/sh
# Makes the release bundles with cpack and uses them as a player would:
# the Debian package unpacked into a scratch root (lintian must find no
# error), the Windows zip unpacked and run under Wine. Each converts the
# sample game with the table that it ships.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
sh tools/install_deps.sh lintian man-db unzip
jobs=$(nproc 2>/dev/null || echo 2)
scratch="$top/build/bundle-check"
rm -rf "$scratch"
mkdir -p "$scratch"

convert_sample() {  # RUNNER TABLE WHERE
  rm -rf "$3"
  mkdir -p "$3"
  cp -R sample/HALVORIX "$3/"
  cp "$2" "$3/"
  status=0
  (cd "$3" && printf y | $1 --parse-xmi HALVORIX > log.txt) || status=$?
  [ "$status" -eq 2 ] || { echo "the bundle's conversion ended with status $status" >&2; cat "$3/log.txt" >&2; exit 1; }
  cmp -s "$3/HALVORIX/SOUND.OLD" sample/HALVORIX/SOUND.TRE
}

echo "== Debian package"
# Debian's policy (and lintian) want the shared C library: the package's
# program is linked dynamically, unlike the one built from source.
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DHALVMT32_STATIC=OFF -DHALVMT32_TESTS=OFF \
  -DHALVMT32_WERROR=ON > /dev/null
cmake --build build-deb -j "$jobs" > /dev/null
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB > /dev/null)
deb=$(ls build-deb/halvmt32_*.deb)
lintian --fail-on error "$deb"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/halvmt32" --version
MANPATH="$root/usr/share/man" man -w halvmt32
convert_sample "$root/usr/bin/halvmt32" "$root/usr/share/halvmt32/PATCHHLV.TXT" "$scratch/deb-game"
echo "$deb: installs, runs, converts"

if [ "${WINDOWS:-1}" != 0 ]; then
  echo "== Windows zip"
  sh tools/install_deps.sh g++-mingw-w64-x86-64 wine wine64
  export WINEPREFIX="$top/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DHALVMT32_WERROR=ON > /dev/null
  cmake --build build-win -j "$jobs" --target halvmt32 > /dev/null
  rm -f build-win/*.zip
  (cd build-win && cpack -G ZIP > /dev/null)
  zip=$(ls build-win/halvmt32-*-win64.zip)
  unzip -q "$zip" -d "$scratch/zip"
  folder=$(ls -d "$scratch"/zip/halvmt32-*-win64)
  for part in halvmt32.exe PATCHHLV.TXT README.TXT patch-table.md; do
    [ -f "$folder/$part" ] || { echo "the zip lacks $part" >&2; exit 1; }
  done
  # The README for Windows users has CR LF line ends throughout.
  if [ "$(tr -cd '\n' < "$folder/README.TXT" | wc -c)" -ne "$(tr -cd '\r' < "$folder/README.TXT" | wc -c)" ]; then
    echo "README.TXT lacks CR LF line ends" >&2
    exit 1
  fi
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  "$wine" "$folder/halvmt32.exe" --version
  convert_sample "$wine $folder/halvmt32.exe" "$folder/PATCHHLV.TXT" "$scratch/zip-game"
  echo "$zip: unpacks, runs, converts"
fi
