#!/usr/bin/env bash
# zuk.exe, the Windows build of zuk, makes Linux installers too: under Wine it packs a tree
# with the console module given, lists and tests the installer, and the installer runs
# silently here; what it extracted is compared with the tree. (Everything else zuk.exe does,
# Windows installers included, is checked by the Windows build of the integration suite.)
# Usage: wine-zuk.sh ZUK_EXE LINUX_MODULE WORKDIR [WINE]
# The Wine prefix is kept beside WORKDIR.
set -euo pipefail
zuk=$(realpath "$1")
linux_module=$(realpath "$2")
mkdir -p "$3"
work=$(realpath "$3")
wine=${4:-/usr/lib/wine/wine64}
export WINEPREFIX
WINEPREFIX="$(dirname "$work")/wine-zuk"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
trap '"$(dirname "$wine")/wineserver64" -k 2>/dev/null || true' EXIT

rm -rf "$work"
mkdir -p "$work/app/lib" "$work/run-linux"
printf 'read me\r\n' >"$work/app/readme.txt"
seq 1 30000 >"$work/app/lib/numbers.txt"
head -c 100000 /dev/urandom >"$work/app/lib/random.bin"
printf 'Path=.\\dest\r\n' >"$work/script.txt"
cd "$work"
step() { echo "== $*"; }

step "zuk.exe a --sfx=LINUX_MODULE, listed and tested under Wine"
"$wine" "$zuk" a -q --sfx="$linux_module" --comment=script.txt setup app/.
"$wine" "$zuk" l setup | grep -q numbers.txt
"$wine" "$zuk" t -q setup

step "the installer, run silently here"
chmod +x setup  # Windows has no execute permission to give
(cd run-linux && HOME="$work/run-linux" ../setup /s)
diff -r app run-linux/dest
echo "zuk.exe: all steps passed"
