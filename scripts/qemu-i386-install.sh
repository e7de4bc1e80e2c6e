#!/usr/bin/env bash
# One silent install with the real 32-bit module: packs a small tree into an installer with
# zuk, runs it with /s under Wine's 32-bit loader and compares what it extracted, plus the
# shortcut its script asks for. Where the kernel executes no 32-bit code, the loader runs
# under qemu-user: a binfmt_misc entry for i386 programs is registered for this run only
# and removed afterwards. Slow there: minutes per Wine process, more for a new prefix.
# Usage: DISPLAY=:N qemu-i386-install.sh MODULE ZUK WORKDIR (the Wine prefix is kept beside
# WORKDIR).
set -euo pipefail
# The start dialog exists in silent mode too (hidden): without a display it cannot be made.
[ -n "${DISPLAY:-}" ] || { echo "qemu-i386-install.sh needs an X display (DISPLAY)" >&2; exit 1; }
module=$(realpath "$1")
zuk=$(realpath "$2")
mkdir -p "$3"
work=$(realpath "$3")
export WINEPREFIX
WINEPREFIX="$(dirname "$work")/wine-qemu"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8

binfmt=/proc/sys/fs/binfmt_misc
entry=zuk-i386
registered=0
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [ $registered -eq 1 ] && [ -e "$binfmt/$entry" ]; then echo -1 >"$binfmt/$entry"; fi
}
trap cleanup EXIT

if [ -e "$binfmt/$entry" ]; then
  registered=1  # left over from an interrupted run: ours to remove
elif ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
  # An i386 ELF executable, by the first 20 bytes of its header; the kernel itself reads
  # the \x escapes. F: the interpreter is opened now, so it need not exist in other roots.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s\n' ":$entry:M::$magic:$mask:/usr/bin/qemu-i386-static:F" >"$binfmt/register"
  registered=1
  echo "registered $binfmt/$entry for i386 programs (qemu-user)"
fi
/usr/lib/wine/wine --version

# A text file (compressed), random bytes (stored) and a nested folder; the highest level
# lets each entry choose LZ or PPM.
rm -rf "$work"
mkdir -p "$work/app/lib/deep" "$work/run"
printf 'read me\r\n' >"$work/app/readme.txt"
seq 1 40000 >"$work/app/lib/numbers.txt"
head -c 300000 /dev/urandom >"$work/app/lib/deep/random.bin"
printf 'Path=.\\dest\r\nShortcut=P, readme.txt, Zuk qemu test, Read me\r\n' >"$work/script.txt"
(cd "$work" && "$zuk" a -q -5 --sfx="$module" --comment=script.txt setup.exe app/.)
ls -l "$work/setup.exe"

links="$WINEPREFIX/drive_c/users"
[ -d "$links" ] && find "$links" -type d -name 'Zuk qemu test' -prune -exec rm -rf {} +

echo "running setup.exe /s (32-bit)"
start=$(date +%s)
set +e
(cd "$work/run" && timeout 1500 /usr/lib/wine/wine ../setup.exe /s)
code=$?
set -e
echo "exit code $code after $(($(date +%s) - start)) s"
[ $code -eq 0 ] || exit 1
diff -r "$work/app" "$work/run/dest"
link=$(find "$links" -path '*/Zuk qemu test/readme.txt.lnk' | head -n 1)
[ -n "$link" ] || { echo "no shortcut readme.txt.lnk"; exit 1; }
echo "shortcut: $link"
echo "installed: $(cd "$work/run/dest" && find . -type f | sort | tr '\n' ' ')"
