#!/usr/bin/env bash
# Builds and runs every test suite, then prints one summary line per suite.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
summary=()
failed=0

record() {  # suite name, status, detail
  summary+=("$(printf '%-22s %-5s %s' "$1" "$2" "$3")")
  [ "$2" = "PASS" ] || failed=1
}

gtest_counts() {  # log file -> "N passed, M failed"
  local passed failedn
  passed=$(grep -Eo '^\[  PASSED  \] [0-9]+' "$1" | grep -Eo '[0-9]+$' || true)
  failedn=$(grep -Eo '^\[  FAILED  \] [0-9]+ test' "$1" | grep -Eo '[0-9]+' || true)
  echo "${passed:-0} passed, ${failedn:-0} failed"
}

build() {  # preset
  cmake --preset "$1" >"build/$1.configure.log" 2>&1 &&
    cmake --build --preset "$1" -- -j2 >"build/$1.build.log" 2>&1
}

run_gtest() {  # suite name, log, command...
  local name=$1 log=$2
  shift 2
  if "$@" >"$log" 2>&1; then
    record "$name" PASS "$(gtest_counts "$log")"
  else
    tail -n 40 "$log"
    record "$name" FAIL "$(gtest_counts "$log") (see $log)"
  fi
}

mkdir -p build

# The layer order of the includes, and system headers only where the platform is handled.
if bash scripts/check-layers.sh >build/layers.log 2>&1; then
  record "layers" PASS "$(tail -n 1 build/layers.log | sed 's/^layers: //')"
else
  cat build/layers.log
  record "layers" FAIL "$(tail -n 1 build/layers.log | sed 's/^layers: //')"
fi

# The Windows build comes first: the Linux integration tests make installers from its
# zuksfx.exe (zuk a --sfx=windows).
build mingw
mingw_built=$?
# Every installer carries the module: it must stay under 200 KiB.
if [ $mingw_built -eq 0 ]; then
  size=$(stat -c %s build/mingw/bin/zuksfx.exe)
  if [ "$size" -lt 204800 ]; then
    record "zuksfx.exe size" PASS "$size bytes (limit 204800)"
  else
    record "zuksfx.exe size" FAIL "$size bytes, over the 204800 limit"
  fi
  # Reproducible: the resources compiled again and the module linked again, a second later,
  # give the same bytes (no time stamp in the header, the resources or the version).
  cp build/mingw/bin/zuksfx.exe build/mingw/zuksfx.first.exe
  find build/mingw -name 'zuksfx.rc.*' -delete
  rm -f build/mingw/bin/zuksfx.exe
  sleep 1
  if cmake --build --preset mingw --target zuksfx-win32 >build/mingw.relink.log 2>&1 &&
    cmp -s build/mingw/zuksfx.first.exe build/mingw/bin/zuksfx.exe; then
    record "zuksfx.exe reproducible" PASS "rebuilt module identical"
  else
    cmp build/mingw/zuksfx.first.exe build/mingw/bin/zuksfx.exe | head -n 3
    record "zuksfx.exe reproducible" FAIL "rebuilt module differs (build/mingw.relink.log)"
  fi
fi

# Linux unit and integration tests, then both again under ASan and UBSan.
for preset in linux linux-asan; do
  if build $preset; then
    run_gtest "$preset unit" build/$preset/unit.log build/$preset/bin/zuk_unit_tests
    if [ -x build/$preset/bin/zuk_integration_tests ]; then
      run_gtest "$preset integration" build/$preset/integration.log \
        build/$preset/bin/zuk_integration_tests
    fi
  else
    tail -n 40 build/$preset.build.log build/$preset.configure.log
    record "$preset" FAIL "build failed (build/$preset.build.log)"
  fi
done

# The options that zuk, its commands and zuksfx print with --help are those docs/man/ and
# docs/cli.md describe, no more and no fewer.
if [ -x build/linux/bin/zuk ] && [ -x build/linux/bin/zuksfx ]; then
  if bash scripts/check-man-pages.sh build/linux/bin >build/man-pages.log 2>&1; then
    record "man pages" PASS "options as --help prints them"
  else
    cat build/man-pages.log
    record "man pages" FAIL "$(tail -n 1 build/man-pages.log | sed 's/^man pages: //')"
  fi
fi

# The embeddable library under ASan and UBSan: its example extracts 1,000 good and damaged
# archives in one process; wrong verdicts, sanitizer reports and leaks fail it.
if [ -x build/linux-asan/bin/embed ]; then
  if bash scripts/embed-test.sh >build/embed.log 2>&1; then
    record "libzuk embed (asan)" PASS "$(tail -n 1 build/embed.log | sed 's/^embed: //')"
  else
    tail -n 40 build/embed.log
    record "libzuk embed (asan)" FAIL "$(tail -n 1 build/embed.log | sed 's/^embed: //')"
  fi
else
  record "libzuk embed (asan)" FAIL "no build/linux-asan/bin/embed"
fi

# More than 4 GiB through zuk a, t and x at level 1, solid and not (a minute or two; the
# level 5 and stored runs take tens of minutes and are make test-large's).
if [ -x build/linux/bin/zuk ]; then
  if ZUK_LARGE_LEVELS=1 ZUK_LARGE_STORED=0 bash scripts/test-large.sh >build/large.log 2>&1; then
    record "large inputs (level 1)" PASS "$(tail -n 1 build/large.log | sed 's/^large inputs: //')"
  else
    tail -n 40 build/large.log
    record "large inputs (level 1)" FAIL "see build/large.log"
  fi
fi

# One virtual display for every Windows step: the unit tests create windows too (the text
# pane, dialogs), and the end-to-end tests drive the installer's.
xvfb_pid=""
start_display() {
  local n
  for n in 93 94 95 96 97 98 99; do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -S "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  done
  return 1
}
display_ok=0
start_display && display_ok=1

# The Windows build's unit tests under Wine, in a throw-away prefix inside the build tree.
# The product is 32-bit; where the kernel executes no 32-bit code (wine's 32-bit loader
# fails with "Exec format error"), the same tests run from the 64-bit build under wine64.
# A locale that exists on every Debian machine: Wine then names files in UTF-8 and keeps the
# code pages ANSI 1252 and OEM 437.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
if [ $mingw_built -eq 0 ]; then
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    export WINEPREFIX="$root/build/mingw/wineprefix"
    run_gtest "wine unit (i686)" build/mingw/unit.log wine build/mingw/bin/zuk_unit_tests.exe
    wineserver -k 2>/dev/null || true
  elif build mingw64; then
    export WINEPREFIX="$root/build/mingw64/wineprefix"
    run_gtest "wine unit (x86_64)" build/mingw64/unit.log \
      /usr/lib/wine/wine64 build/mingw64/bin/zuk_unit_tests.exe
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  else
    tail -n 40 build/mingw64.build.log build/mingw64.configure.log
    record "wine unit (x86_64)" FAIL "build failed (build/mingw64.build.log)"
  fi
else
  tail -n 40 build/mingw.build.log build/mingw.configure.log
  record "wine unit" FAIL "build failed (build/mingw.build.log)"
fi

# The Windows installer end to end: zuk_wine_tests.exe packs
# installers from the 64-bit zuksfx.exe and drives them like a person; then one silent
# install with the real 32-bit module. Timed-out waits leave screenshots in
# build/mingw64/e2e-failures/.
if [ $display_ok -eq 1 ]; then
  if build mingw64; then
    export WINEPREFIX="$root/build/mingw64/wine-e2e"
    rm -rf build/mingw64/e2e-failures
    mkdir -p build/mingw64/e2e-failures
    ZUK_FAILURE_SHOTS="Z:${root//\//\\}\\build\\mingw64\\e2e-failures" \
      run_gtest "wine e2e (x86_64)" build/mingw64/e2e.log \
      timeout 1800 /usr/lib/wine/wine64 build/mingw64/bin/zuk_wine_tests.exe
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true

    # The integration suite of the Windows build against the zuk.exe beside it, in a prefix
    # of its own (its installer test needs this display).
    export WINEPREFIX="$root/build/mingw64/wine-integration"
    run_gtest "wine integration" build/mingw64/integration.log \
      timeout 1800 /usr/lib/wine/wine64 build/mingw64/bin/zuk_integration_tests.exe
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  else
    tail -n 40 build/mingw64.build.log build/mingw64.configure.log
    record "wine e2e (x86_64)" FAIL "build failed (build/mingw64.build.log)"
    record "wine integration" FAIL "build failed (build/mingw64.build.log)"
  fi

  # A signed installer (osslsigncode, throw-away certificate) verifies and still installs.
  if [ -x build/mingw64/bin/zuksfx.exe ] && [ -x build/linux/bin/zuk ]; then
    if bash scripts/signed-install.sh build/mingw64/bin/zuksfx.exe build/linux/bin/zuk \
      build/mingw64/signed-e2e >build/mingw64/signed-e2e.log 2>&1; then
      record "signed installer" PASS "verified, installed under Wine"
    else
      tail -n 40 build/mingw64/signed-e2e.log
      record "signed installer" FAIL "see build/mingw64/signed-e2e.log"
    fi
  else
    record "signed installer" FAIL "no build/mingw64/bin/zuksfx.exe or build/linux/bin/zuk"
  fi

  # zuk.exe makes Linux installers too: one made under Wine installs here (the rest of
  # zuk.exe is the "wine integration" suite's).
  if [ -x build/mingw64/bin/zuk.exe ] && [ -x build/linux/bin/zuksfx ]; then
    if bash scripts/wine-zuk.sh build/mingw64/bin/zuk.exe build/linux/bin/zuksfx \
      build/mingw64/wine-zuk-run >build/mingw64/wine-zuk.log 2>&1; then
      record "zuk.exe under Wine" PASS "a Linux installer made by zuk.exe installs"
    else
      tail -n 40 build/mingw64/wine-zuk.log
      record "zuk.exe under Wine" FAIL "see build/mingw64/wine-zuk.log"
    fi
  else
    record "zuk.exe under Wine" FAIL "no build/mingw64/bin/zuk.exe or build/linux/bin/zuksfx"
  fi

  # Where the kernel executes no 32-bit code, Wine's 32-bit loader runs under qemu-user
  # through a binfmt_misc entry that exists only for this step (the steps above keep
  # choosing the 64-bit tests). Minutes per Wine process there, hence a single run.
  if [ -x build/mingw/bin/zuksfx.exe ] && [ -x build/linux/bin/zuk ]; then
    if bash scripts/qemu-i386-install.sh build/mingw/bin/zuksfx.exe build/linux/bin/zuk \
      build/mingw/qemu-e2e >build/mingw/qemu-e2e.log 2>&1; then
      record "wine e2e (i686, qemu)" PASS "1 passed, 0 failed"
    else
      tail -n 40 build/mingw/qemu-e2e.log
      record "wine e2e (i686, qemu)" FAIL "0 passed, 1 failed (see build/mingw/qemu-e2e.log)"
    fi
  else
    record "wine e2e (i686, qemu)" FAIL "no build/mingw/bin/zuksfx.exe or build/linux/bin/zuk"
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
else
  record "wine e2e" FAIL "no virtual display (Xvfb)"
fi

# Short, bounded fuzz runs of every libFuzzer target, from their seeds and dictionaries
# (scripts/fuzz.sh; `make fuzz` runs the long campaign).
if build fuzz; then
  for target in build/fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    if FUZZ_NICE=0 bash scripts/fuzz.sh 20 "$name" >"build/fuzz/$name.summary" 2>&1; then
      record "$name" PASS "$(awk -v t="$name" '$1 == t { print $2 " runs, cov " $3 }' \
        "build/fuzz/$name.summary")"
    else
      tail -n 40 "build/fuzz/$name.log"
      record "$name" FAIL "$(tail -n 1 "build/fuzz/$name.summary")"
    fi
  done
else
  tail -n 40 build/fuzz.build.log build/fuzz.configure.log
  record "fuzz" FAIL "build failed (build/fuzz.build.log)"
fi

echo
echo "== summary =="
printf '%s\n' "${summary[@]}"
exit $failed
