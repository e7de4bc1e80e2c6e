#!/usr/bin/env bash
# The threaded packer under ThreadSanitizer (the linux-tsan preset's zuk): packs a small mixed
# folder with two threads, not solid (files on worker threads) at levels 3 and 5, and solid
# at level 5 (the match search on a thread of its own beside the parse), each tested again
# with zuk t, and once interrupted by Ctrl+C. Any report of the sanitizer fails its step, as
# does a wrong archive.
# Usage: tsan-pack.sh [ZUK]   (default build/linux-tsan/bin/zuk)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
zuk=${1:-$root/build/linux-tsan/bin/zuk}
[ -x "$zuk" ] || { echo "tsan-pack: no $zuk (cmake --build --preset linux-tsan)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zuk-tsan.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Every report goes to the step's log; the exit code says there was one.
export TSAN_OPTIONS="exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
passed=0
failed=0

# About 0.8 MB of what packs differently: text and numbers, noise (stored), an executable's
# start (the x86 filter), fixed-size records (the delta filter), many small files (the workers
# take turns), an empty file, and a link, which the main thread packs while the workers go on.
in=$work/in
mkdir -p "$in/text" "$in/small" "$in/bin"
cp "$root"/docs/*.md "$in/text/"
seq 1 30000 >"$in/text/numbers.txt"
head -c 100000 /dev/urandom >"$in/bin/noise.bin"
head -c 250000 "$zuk" >"$in/bin/program"  # its first part: code and data enough
awk 'BEGIN { for (i = 0; i < 15000; ++i) printf "%c%c%c%c", i % 256, (i / 256) % 256, 7, i % 13 }' \
  >"$in/bin/records.bin"
for i in $(seq 1 40); do seq "$i" 7 $((i * 300)) >"$in/small/part$i.txt"; done
: >"$in/small/empty"
ln -s ../text/numbers.txt "$in/small/link"

step() {  # name, options of zuk a...
  local name=$1 start=$SECONDS
  shift
  local log=$work/step.log
  rm -f "$work/out.zuk"
  if "$zuk" a -q -T2 "$@" "$work/out.zuk" "$in/." >"$log" 2>&1 &&
    "$zuk" t -q "$work/out.zuk" >>"$log" 2>&1 && ! grep -q 'ThreadSanitizer' "$log"; then
    passed=$((passed + 1))
    echo "ok   $name ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL $name ($((SECONDS - start)) s)"
    head -n 80 "$log"
  fi
}

# Ctrl+C while the workers pack: they poll the flag the signal handler sets. The run must
# end cancelled (exit 255) with no archive left, and without a report.
interrupted() {
  local start=$SECONDS log=$work/step.log
  rm -f "$work/out.zuk"
  "$zuk" a -q -T2 -5 "$work/out.zuk" "$in/." >"$log" 2>&1 &
  local pid=$!
  sleep 3  # the workers are well into the level 5 files by then (the run takes 10 s and more)
  kill -INT $pid
  wait $pid
  local status=$?
  if [ $status -eq 255 ] && [ ! -e "$work/out.zuk" ] && ! grep -q 'ThreadSanitizer' "$log"; then
    passed=$((passed + 1))
    echo "ok   Ctrl+C while the workers pack ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL Ctrl+C while the workers pack: exit $status ($((SECONDS - start)) s)"
    head -n 80 "$log"
  fi
}

echo "input: $(find "$in" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }') bytes"
# (A solid archive below level 5 packs on one thread: nothing to see there.)
step "level 3, files on two threads"
step "level 5, files on two threads" -5
step "level 5 solid, the match search beside the parse" -5 --solid
interrupted

echo "tsan pack: $passed passed, $failed failed"
[ "$failed" = 0 ]
