#!/usr/bin/env bash
# Pictures of the Windows installer for the README: builds the 64-bit end-to-end tests, runs
# their screenshot cases under Wine on a virtual display of its own and turns what they
# saved into PNG files in docs/images/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake --preset mingw64 >build/mingw64.configure.log 2>&1
cmake --build build/mingw64 --target zuk_wine_tests -- -j2 >build/mingw64.screenshots.log 2>&1

display=""
for n in 93 94 95 96 97 98 99; do
  [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export WINEPREFIX="$root/build/mingw64/wine-e2e"
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# Without a window manager Wine draws the title bars itself only when told to.
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null

shots="$root/build/mingw64/screenshots"
rm -rf "$shots"
mkdir -p "$shots" docs/images
export ZUK_SCREENSHOT_DIR="Z:${shots//\//\\}"
timeout 600 /usr/lib/wine/wine64 build/mingw64/bin/zuk_wine_tests.exe \
  --gtest_also_run_disabled_tests --gtest_filter='Screenshots.*'
for bmp in "$shots"/*.bmp; do
  png="docs/images/$(basename "$bmp" .bmp).png"
  convert "$bmp" -strip "$png"
  echo "$png"
done
