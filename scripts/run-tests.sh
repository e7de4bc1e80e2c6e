#!/usr/bin/env bash
# Builds and runs every test suite, then prints one summary line per build and suite with
# its time and its budget, and the total.
#
# Every step runs under a time budget (a timeout), so that a step that hangs fails on its own
# line instead of the whole run. A step that runs out is killed and fails ("timed out"). A
# suite's budget leaves it about twice the time it has taken on this two-core machine, and
# the suites' budgets add up to less than CI's 90 minutes (checked below); when a step's
# time nears its budget, make it cheaper or move budget to it. Builds take what a machine
# without a compiler cache needs (several times a cached build, more on a busy machine):
# their budgets only stop a build that hangs and stay out of the sum, and their times are
# on their lines for that reason.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
summary=()
failed=0
passedSteps=0
failedSteps=0
runStart=$SECONDS

# Seconds per step, by its summary name (builds as "build PRESET"; every fuzz target gets
# "fuzz target").
declare -A budget=(
  ["layers"]=30
  ["build mingw"]=1200
  ["zuksfx.exe reproducible"]=60
  ["build linux"]=1200
  ["linux unit"]=120
  ["linux integration"]=240
  ["build linux-asan"]=1500
  ["linux-asan unit"]=240
  ["linux-asan integration"]=300
  ["large inputs (level 1)"]=150
  ["build linux-tsan"]=900
  ["tsan threaded packer"]=90
  ["wine unit"]=240
  ["build mingw64"]=1200
  ["wine e2e (x86_64)"]=300
  ["wine integration"]=300
  ["signed installer"]=90
  ["zuk.exe under Wine"]=90
  # Seconds where the kernel runs 32-bit code; under qemu-user it takes minutes.
  ["wine e2e (i686, qemu)"]=150
  ["build fuzz"]=1200
  ["fuzz target"]=35
)
fuzzTargets=$(ls fuzz/fuzz_*.cpp | wc -l)
budgetTotal=$((${budget["fuzz target"]} * (fuzzTargets - 1)))
for step in "${!budget[@]}"; do
  case $step in build\ *) ;; *) budgetTotal=$((budgetTotal + ${budget[$step]})) ;; esac
done
# CI's 5400 s less room for the builds (about 25 minutes uncached), installing packages, Xvfb
# and the steps' own bookkeeping.
if [ $budgetTotal -gt 3300 ]; then
  echo "run-tests.sh: the suites' budgets add up to $budgetTotal s, more than 3300 s" >&2
  exit 1
fi
echo "budget: $budgetTotal s for the suites, builds apart (CI allows 5400 s for all)"

stepStart=$SECONDS
begin() { stepStart=$SECONDS; }  # starts the clock of the next record

record() {  # step name, status, detail [budget name]
  local spent=$((SECONDS - stepStart)) limit=${budget[${4:-$1}]:-}
  summary+=("$(printf '%-24s %-4s %5d s %-9s  %s' "$1" "$2" "$spent" "${limit:+of $limit s}" "$3")")
  if [ "$2" = "PASS" ]; then
    passedSteps=$((passedSteps + 1))
  else
    failed=1
    failedSteps=$((failedSteps + 1))
  fi
  stepStart=$SECONDS
}

# timeout runs the command in a process group of its own and signals the group; what is
# left of it once timeout ends (a child that takes SIGTERM as a cancel and then hangs, its
# parent gone) is killed here. Being a group of its own, it misses a Ctrl+C on the terminal:
# the trap hands that on.
running=""
trap '[ -n "$running" ] && kill -TERM -- "-$running" 2>/dev/null; exit 130' INT TERM
within() {  # budget name, command...: the command, killed when its budget runs out
  local limit=${budget[$1]} status
  shift
  timeout -k 10 "$limit" "$@" &
  running=$!
  wait $running
  status=$?
  [ $status -eq 124 ] && kill -KILL -- "-$running" 2>/dev/null
  running=""
  return $status
}

# Says why a step failed: its budget ran out (status 124 of timeout; 137 when it had to be
# killed), or the detail given.
why() {  # status, budget name, detail
  if [ "$1" -eq 124 ] || { [ "$1" -eq 137 ] && [ $((SECONDS - stepStart)) -ge "${budget[$2]}" ]; }; then
    echo "timed out after ${budget[$2]} s; $3"
  else
    echo "$3"
  fi
}

gtest_counts() {  # log file -> "N passed, M failed"
  local passed failedn
  passed=$(grep -Eo '^\[  PASSED  \] [0-9]+' "$1" | grep -Eo '[0-9]+$' || true)
  failedn=$(grep -Eo '^\[  FAILED  \] [0-9]+ test' "$1" | grep -Eo '[0-9]+' || true)
  echo "${passed:-0} passed, ${failedn:-0} failed"
}

# Configures and builds a preset within its budget, on a summary line of its own; a preset
# built once is not built again.
declare -A built=()
build() {  # preset
  [ -n "${built[$1]:-}" ] && return "${built[$1]}"
  begin
  within "build $1" bash -c 'cmake --preset "$1" >"build/$1.configure.log" 2>&1 &&
    cmake --build --preset "$1" -- -j2 >"build/$1.build.log" 2>&1' build "$1"
  local status=$?
  if [ $status -eq 0 ]; then
    record "build $1" PASS "build/$1.build.log"
  else
    tail -n 40 "build/$1.build.log" "build/$1.configure.log"
    record "build $1" FAIL "$(why $status "build $1" "see build/$1.build.log")"
  fi
  built[$1]=$status
  return $status
}

run_gtest() {  # suite name, budget name, log, command...
  local name=$1 limit=$2 log=$3
  shift 3
  begin
  within "$limit" "$@" >"$log" 2>&1
  local status=$?
  if [ $status -eq 0 ]; then
    record "$name" PASS "$(gtest_counts "$log")" "$limit"
  else
    tail -n 40 "$log"
    record "$name" FAIL "$(why $status "$limit" "$(gtest_counts "$log") (see $log)")" "$limit"
  fi
}

mkdir -p build

# The layer graph of the includes, and system headers only where the platform is handled.
begin
if within layers bash scripts/check-layers.sh >build/layers.log 2>&1; then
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
  begin
  if [ "$size" -lt 204800 ]; then
    record "zuksfx.exe size" PASS "$size bytes (limit 204800)"
  else
    record "zuksfx.exe size" FAIL "$size bytes, over the 204800 limit"
  fi
  # Reproducible: the resources compiled again and the module linked again, a second later,
  # give the same bytes (no time stamp in the header, the resources or the version).
  begin
  cp build/mingw/bin/zuksfx.exe build/mingw/zuksfx.first.exe
  find build/mingw -name 'zuksfx.rc.*' -delete
  rm -f build/mingw/bin/zuksfx.exe
  sleep 1
  if within "zuksfx.exe reproducible" cmake --build --preset mingw --target zuksfx-win32 \
    >build/mingw.relink.log 2>&1 &&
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
    run_gtest "$preset unit" "$preset unit" build/$preset/unit.log build/$preset/bin/zuk_unit_tests
    if [ -x build/$preset/bin/zuk_integration_tests ]; then
      run_gtest "$preset integration" "$preset integration" build/$preset/integration.log \
        build/$preset/bin/zuk_integration_tests
    fi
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
  begin
  ZUK_LARGE_LEVELS=1 ZUK_LARGE_STORED=0 within "large inputs (level 1)" \
    bash scripts/test-large.sh >build/large.log 2>&1
  status=$?
  if [ $status -eq 0 ]; then
    record "large inputs (level 1)" PASS "$(tail -n 1 build/large.log | sed 's/^large inputs: //')"
  else
    tail -n 40 build/large.log
    record "large inputs (level 1)" FAIL \
      "$(why $status "large inputs (level 1)" "see build/large.log")"
  fi
fi

# The threaded packer under ThreadSanitizer: zuk a -T2 on a small mixed folder, not solid
# (files on worker threads) and solid at level 5 (the match search on its own thread), then
# zuk t, and once with a Ctrl+C among the workers; any report fails the line
# (scripts/tsan-pack.sh).
if build linux-tsan; then
  begin
  within "tsan threaded packer" bash scripts/tsan-pack.sh build/linux-tsan/bin/zuk \
    >build/linux-tsan/tsan-pack.log 2>&1
  status=$?
  if [ $status -eq 0 ]; then
    record "tsan threaded packer" PASS \
      "$(tail -n 1 build/linux-tsan/tsan-pack.log | sed 's/^tsan pack: //')"
  else
    tail -n 60 build/linux-tsan/tsan-pack.log
    record "tsan threaded packer" FAIL \
      "$(why $status "tsan threaded packer" "see build/linux-tsan/tsan-pack.log")"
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
    run_gtest "wine unit (i686)" "wine unit" build/mingw/unit.log \
      wine build/mingw/bin/zuk_unit_tests.exe
    wineserver -k 2>/dev/null || true
  elif build mingw64; then
    export WINEPREFIX="$root/build/mingw64/wineprefix"
    run_gtest "wine unit (x86_64)" "wine unit" build/mingw64/unit.log \
      /usr/lib/wine/wine64 build/mingw64/bin/zuk_unit_tests.exe
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  fi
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
      run_gtest "wine e2e (x86_64)" "wine e2e (x86_64)" build/mingw64/e2e.log \
      /usr/lib/wine/wine64 build/mingw64/bin/zuk_wine_tests.exe
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true

    # The integration suite of the Windows build against the zuk.exe beside it, in a prefix
    # of its own (its installer test needs this display).
    export WINEPREFIX="$root/build/mingw64/wine-integration"
    run_gtest "wine integration" "wine integration" build/mingw64/integration.log \
      /usr/lib/wine/wine64 build/mingw64/bin/zuk_integration_tests.exe
    /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  fi

  # A signed installer (osslsigncode, throw-away certificate) verifies and still installs.
  begin
  if [ -x build/mingw64/bin/zuksfx.exe ] && [ -x build/linux/bin/zuk ]; then
    within "signed installer" bash scripts/signed-install.sh build/mingw64/bin/zuksfx.exe \
      build/linux/bin/zuk build/mingw64/signed-e2e >build/mingw64/signed-e2e.log 2>&1
    status=$?
    if [ $status -eq 0 ]; then
      record "signed installer" PASS "verified, installed under Wine"
    else
      tail -n 40 build/mingw64/signed-e2e.log
      record "signed installer" FAIL \
        "$(why $status "signed installer" "see build/mingw64/signed-e2e.log")"
    fi
  else
    record "signed installer" FAIL "no build/mingw64/bin/zuksfx.exe or build/linux/bin/zuk"
  fi

  # zuk.exe makes Linux installers too: one made under Wine installs here (the rest of
  # zuk.exe is the "wine integration" suite's).
  begin
  if [ -x build/mingw64/bin/zuk.exe ] && [ -x build/linux/bin/zuksfx ]; then
    within "zuk.exe under Wine" bash scripts/wine-zuk.sh build/mingw64/bin/zuk.exe \
      build/linux/bin/zuksfx build/mingw64/wine-zuk-run >build/mingw64/wine-zuk.log 2>&1
    status=$?
    if [ $status -eq 0 ]; then
      record "zuk.exe under Wine" PASS "a Linux installer made by zuk.exe installs"
    else
      tail -n 40 build/mingw64/wine-zuk.log
      record "zuk.exe under Wine" FAIL \
        "$(why $status "zuk.exe under Wine" "see build/mingw64/wine-zuk.log")"
    fi
  else
    record "zuk.exe under Wine" FAIL "no build/mingw64/bin/zuk.exe or build/linux/bin/zuksfx"
  fi

  # Where the kernel executes no 32-bit code, Wine's 32-bit loader runs under qemu-user
  # through a binfmt_misc entry that exists only for this step (the steps above keep
  # choosing the 64-bit tests). Minutes per Wine process there, hence a single run.
  begin
  if [ -x build/mingw/bin/zuksfx.exe ] && [ -x build/linux/bin/zuk ]; then
    within "wine e2e (i686, qemu)" bash scripts/qemu-i386-install.sh build/mingw/bin/zuksfx.exe \
      build/linux/bin/zuk build/mingw/qemu-e2e >build/mingw/qemu-e2e.log 2>&1
    status=$?
    if [ $status -eq 0 ]; then
      record "wine e2e (i686, qemu)" PASS "1 passed, 0 failed"
    else
      tail -n 40 build/mingw/qemu-e2e.log
      record "wine e2e (i686, qemu)" FAIL "$(why $status "wine e2e (i686, qemu)" \
        "0 passed, 1 failed (see build/mingw/qemu-e2e.log)")"
    fi
  else
    record "wine e2e (i686, qemu)" FAIL "no build/mingw/bin/zuksfx.exe or build/linux/bin/zuk"
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
else
  begin
  record "wine e2e" FAIL "no virtual display (Xvfb)" "wine e2e (x86_64)"
fi

# Short, bounded fuzz runs of every libFuzzer target, from their seeds and dictionaries
# (scripts/fuzz.sh; `make fuzz` runs the long campaign).
if build fuzz; then
  for target in build/fuzz/bin/fuzz_*; do
    name=$(basename "$target")
    begin
    FUZZ_NICE=0 within "fuzz target" bash scripts/fuzz.sh 20 "$name" \
      >"build/fuzz/$name.summary" 2>&1
    status=$?
    if [ $status -eq 0 ]; then
      record "$name" PASS "$(awk -v t="$name" '$1 == t { print $2 " runs, cov " $3 }' \
        "build/fuzz/$name.summary")" "fuzz target"
    else
      tail -n 40 "build/fuzz/$name.log"
      record "$name" FAIL "$(why $status "fuzz target" "$(tail -n 1 "build/fuzz/$name.summary")")" \
        "fuzz target"
    fi
  done
fi

echo
echo "== summary =="
printf '%s\n' "${summary[@]}"
echo "total: $((SECONDS - runStart)) s; the suites had $budgetTotal s budgeted (CI allows 5400 s)"
echo "steps: $passedSteps passed, $failedSteps failed"
exit $failed
