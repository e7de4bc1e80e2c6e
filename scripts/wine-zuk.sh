#!/usr/bin/env bash
# zuk.exe, the Windows build of zuk, under Wine: packs a tree, lists, tests and extracts it,
# makes a Windows installer (with the zuksfx.exe beside zuk.exe) and a Linux installer
# (with the console module given), and runs both silently: the Windows one under Wine, the
# Linux one here. Compares what each extracted with the tree.
# Usage: DISPLAY=:N wine-zuk.sh ZUK_EXE LINUX_MODULE WORKDIR [WINE]
# The Wine prefix is kept beside WORKDIR.
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "wine-zuk.sh needs an X display (DISPLAY)" >&2; exit 1; }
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
mkdir -p "$work/app/lib" "$work/run-windows" "$work/run-linux"
printf 'read me\r\n' >"$work/app/readme.txt"
seq 1 30000 >"$work/app/lib/numbers.txt"
head -c 100000 /dev/urandom >"$work/app/lib/random.bin"
printf 'Path=.\\dest\r\n' >"$work/script.txt"
printf 'app/readme.txt\napp/lib\n' >"$work/list.txt"
cd "$work"
step() { echo "== $*"; }

step "zuk.exe --version"
"$wine" "$zuk" --version
step "zuk.exe a, l, t, x"
"$wine" "$zuk" a -q -5 plain.zuk @list.txt
"$wine" "$zuk" l plain.zuk | grep -q numbers.txt
"$wine" "$zuk" t -q plain.zuk
"$wine" "$zuk" x -q plain.zuk out
diff -r app/lib out/lib
diff app/readme.txt out/readme.txt

step "zuk.exe a --sfx=windows, installed silently under Wine"
"$wine" "$zuk" a -q --sfx=windows --comment=script.txt setup.exe app/.
set +e
(cd run-windows && timeout 600 "$wine" ../setup.exe /s)
code=$?
set -e
[ $code -eq 0 ] || { echo "Windows installer: exit code $code"; exit 1; }
diff -r app run-windows/dest

step "zuk.exe a --sfx=LINUX_MODULE, installed silently here"
"$wine" "$zuk" a -q --sfx="$linux_module" --comment=script.txt setup app/.
chmod +x setup  # Windows has no execute permission to give
(cd run-linux && HOME="$work/run-linux" ../setup /s)
diff -r app run-linux/dest
echo "zuk.exe: all steps passed"
