#!/usr/bin/env bash
# Packs examples/ into a Linux and a Windows installer in build/demo/ and runs each silently
# in a temporary folder (the Windows one under Wine): shows what the installer extracted,
# what its setup program did and the exit code. Also lists what the build produced for each
# target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
for preset in linux mingw; do
  echo "== build/$preset/bin =="
  ls -l "build/$preset/bin" || true
done

zuk=${ZUK:-build/linux/bin/zuk}
mkdir -p build/demo
rm -f build/demo/zuk-demo-setup
echo
echo "== packing examples/ into build/demo/zuk-demo-setup =="
"$zuk" a --sfx=linux --comment=examples/setup.txt build/demo/zuk-demo-setup examples/app/.
ls -l build/demo/zuk-demo-setup
echo "-- the script (the archive comment) --"
cat examples/setup.txt | tr -d '\r'

work=$(mktemp -d "${TMPDIR:-/tmp}/zuk-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo
echo "== running the installer silently (/s) in $work =="
set +e
(cd "$work" && HOME="$work/home" XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config" \
  "$root/build/demo/zuk-demo-setup" /s)
code=$?
set -e
sleep 1  # the setup program runs on its own after the installer ends
echo "exit code: $code"
echo "-- extracted --"
(cd "$work" && find zuk-demo -print | sort)
echo "-- shortcut --"
find "$work/home" -name '*.desktop' -print -exec cat {} \;

# The Windows installer is made from the 32-bit module, the product. Where the kernel runs
# no 32-bit code (Wine's 32-bit loader fails), the run uses the same sources built for
# x86_64 (preset mingw64) under wine64.
echo
echo "== packing examples/ into build/demo/zuk-demo-setup.exe =="
rm -f build/demo/zuk-demo-setup.exe build/demo/zuk-demo-setup-x64.exe build/demo/wine.log
"$zuk" a --sfx=windows --comment=examples/setup-windows.txt build/demo/zuk-demo-setup.exe examples/app/.
ls -l build/demo/zuk-demo-setup.exe
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine=/usr/lib/wine/wine
  setup="$root/build/demo/zuk-demo-setup.exe"
  export WINEPREFIX="$root/build/demo/wineprefix"
else
  echo "(no 32-bit execution here: running the x86_64 build of the module under wine64)"
  cmake --preset mingw64 >build/mingw64.configure.log 2>&1
  cmake --build --preset mingw64 --target zuksfx-win32 -- -j2 >build/mingw64.build.log 2>&1
  "$zuk" a -q --sfx=build/mingw64/bin/zuksfx.exe --comment=examples/setup-windows.txt \
    build/demo/zuk-demo-setup-x64.exe examples/app/.
  wine=/usr/lib/wine/wine64
  setup="$root/build/demo/zuk-demo-setup-x64.exe"
  export WINEPREFIX="$root/build/demo/wineprefix64"
fi
winwork="$work/windows"
mkdir -p "$winwork"
export wine setup winwork
# Inside one X session (Wine wants a display even for a window that is never shown): the
# installer, then its setup program, which runs on its own after the installer ends.
run_windows_installer() {
  (cd "$winwork" && "$wine" "$setup" /s 2>>"$root/build/demo/wine.log")
  local installer=$?
  for _ in $(seq 1 20); do
    [ $installer -ne 0 ] || [ -s "$winwork/zuk-demo/setup-ran.txt" ] && break
    sleep 1
  done
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  return $installer
}
echo
echo "== running it silently (/s) under Wine in $winwork (Wine's messages: build/demo/wine.log) =="
set +e
if [ -n "${DISPLAY:-}" ]; then
  run_windows_installer
else
  xvfb-run -a bash -c "root='$root'; $(declare -f run_windows_installer); run_windows_installer"
fi
wcode=$?
set -e
echo "exit code: $wcode"
echo "-- extracted --"
(cd "$winwork" && find zuk-demo -print | sort)
echo "-- what setup.cmd wrote --"
tr -d '\r' <"$winwork/zuk-demo/setup-ran.txt" 2>/dev/null || echo "(nothing yet)"
echo "-- shortcut --"
find "$WINEPREFIX/drive_c/users" -name 'Zuk Demo*.lnk' -print 2>/dev/null || true
[ $code -eq 0 ] && exit $wcode
exit $code
