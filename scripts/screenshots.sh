#!/usr/bin/env bash
# Pictures of the Windows installer for the README: builds the 64-bit end-to-end tests, runs
# their screenshot cases under Wine on a virtual display of its own and turns what they
# saved into PNG files in docs/images/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cmake --preset mingw64 >build/mingw64.configure.log 2>&1
cmake --build build/mingw64 --target zuk_wine_tests -- -j2 >build/mingw64.screenshots.log 2>&1

# ZUK_DISPLAY picks the display number (else the first free one from 93 on), ZUK_SHOTS the
# pictures to take (a pattern for the test names after "Screenshots."; all by default).
display=""
for n in ${ZUK_DISPLAY:-93 94 95 96 97 98 99}; do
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
export ZUK_TRANSLATION_DIR="Z:${root//\//\\}\\resources\\translations"
shots_filter="*Screenshots.${ZUK_SHOTS:-*}"
timeout 600 /usr/lib/wine/wine64 build/mingw64/bin/zuk_wine_tests.exe \
  --gtest_also_run_disabled_tests --gtest_filter="$shots_filter:-*Hebrew"
# The right-to-left picture as a Hebrew system shows it: its ANSI code page holds the
# translated messages too. Wine takes the code page from the locale, generated if missing.
if [[ "TranslatedScreenshots.DISABLED_Hebrew" == $shots_filter ]]; then
  if ! locale -a | grep -qx 'he_IL.utf8'; then
    localedef -i he_IL -f UTF-8 he_IL.UTF-8 || echo "no Hebrew locale: ANSI texts stay English" >&2
  fi
  LANG=he_IL.UTF-8 LC_ALL=he_IL.UTF-8 timeout 600 /usr/lib/wine/wine64 \
    build/mingw64/bin/zuk_wine_tests.exe --gtest_also_run_disabled_tests \
    --gtest_filter='TranslatedScreenshots.DISABLED_Hebrew'
fi
shopt -s nullglob  # no pictures taken: nothing to convert
for bmp in "$shots"/*.bmp; do
  png="docs/images/$(basename "$bmp" .bmp).png"
  convert "$bmp" -strip "$png"
  echo "$png"
done
