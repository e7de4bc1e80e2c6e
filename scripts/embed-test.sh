#!/usr/bin/env bash
# The embeddable library under AddressSanitizer and UndefinedBehaviorSanitizer: the example
# program examples/embed (built by the linux-asan preset, on libzuk.so) extracts 1,000
# archives in one process, good ones and damaged copies, and must give the right verdict
# for each, with no sanitizer report and no leak at its end.
#
# Archives: a handful of sources (text, noise, a folder of small and empty files, a
# repetitive binary) packed by zuk a in several ways (stored, levels 1 to 5, solid, PPM);
# each is then cut short at spread positions and has single bytes flipped at others.
# Verdicts: a good archive must be "ok"; a truncated one must not be; a flipped one may be
# anything but must not crash, leak or end the process before its verdict.
#
# Usage: scripts/embed-test.sh [EMBED [ZUK]]; the last line is a summary.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
embed=${1:-$root/build/linux-asan/bin/embed}
zuk=${2:-$root/build/linux/bin/zuk}
[ -x "$zuk" ] || zuk=$root/build/linux-asan/bin/zuk
for program in "$embed" "$zuk"; do
  [ -x "$program" ] || { echo "embed: $program is not built"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zuk-embed.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/good" "$work/cut" "$work/flip" "$work/dest"

# The sources.
src=$work/src
mkdir -p "$src/text" "$src/noise" "$src/tree/sub/deeper" "$src/pattern"
for i in $(seq 1 400); do
  echo "line $i: the quick brown fox jumps over the lazy dog, again and again ($((i * 7919 % 1000)))"
done >"$src/text/story.txt"
head -c 48000 /dev/urandom >"$src/noise/noise.bin"
for i in 1 2 3 4 5; do
  printf 'small file %d\n' "$i" >"$src/tree/f$i.txt"
  seq "$i" 300 >"$src/tree/sub/numbers$i.txt"
done
: >"$src/tree/sub/empty.txt"
echo "deep" >"$src/tree/sub/deeper/deep.txt"
for i in $(seq 1 1500); do printf '\x01\x02\x03\x04%08d\xe8\x00\x10\x00\x00' "$((i % 37))"; done \
  >"$src/pattern/records.bin"

# Good archives: every source in every way (names without spaces).
ways=("-0" "-1" "-3" "-5" "-3 --solid" "-5 --solid" "-3 --method=ppm")
good=()
n=0
for source in text noise tree pattern; do
  for way in "${ways[@]}"; do
    n=$((n + 1))
    archive=$work/good/$source-$n.zuk
    # shellcheck disable=SC2086
    if ! (cd "$src" && "$zuk" a -q $way "$archive" "$source" >/dev/null 2>"$work/zuk.log"); then
      cat "$work/zuk.log"
      echo "embed: zuk a $way $source failed"
      exit 1
    fi
    good+=("$archive")
  done
done

# Damaged copies, spread evenly over each archive: cut short at cuts positions (never the
# whole file), one byte flipped at flips positions.
cuts=15
flips=20
truncated=()
flipped=()
for archive in "${good[@]}"; do
  base=$(basename "$archive" .zuk)
  size=$(stat -c %s "$archive")
  for k in $(seq 0 $((cuts - 1))); do
    at=$(((size - 1) * k / (cuts - 1)))
    [ $k -eq $((cuts - 1)) ] && at=$((size - 1))
    out=$work/cut/$base-cut$at.zuk
    head -c "$at" "$archive" >"$out"
    truncated+=("$out")
  done
  for k in $(seq 1 "$flips"); do
    at=$(((size - 1) * k / (flips + 1)))
    out=$work/flip/$base-flip$at.zuk
    cp "$archive" "$out"
    byte=$(od -An -tu1 -j "$at" -N1 "$archive" | tr -d ' ')
    printf "\\x$(printf %02x $((byte ^ 0x5a)))" | dd of="$out" bs=1 seek="$at" conv=notrunc status=none
    flipped+=("$out")
  done
done
all=("${good[@]}" "${truncated[@]}" "${flipped[@]}")
total=${#all[@]}

# One process for all of them. A sanitizer report ends it with its own code and text.
start=$SECONDS
ASAN_OPTIONS=detect_leaks=1:exitcode=99:abort_on_error=0 LSAN_OPTIONS=exitcode=98 \
  UBSAN_OPTIONS=print_stacktrace=1 "$embed" "$work/dest" "${all[@]}" >"$work/verdicts" \
  2>"$work/stderr"
code=$?
seconds=$((SECONDS - start))

failures=0
fail() {
  echo "embed: $*"
  failures=$((failures + 1))
}
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$work/stderr"; then
  head -n 60 "$work/stderr"
  fail "a sanitizer reported (exit code $code)"
fi
[ "$code" -eq 98 ] || [ "$code" -eq 99 ] && fail "ended by a sanitizer (exit code $code)"
verdicts=$(wc -l <"$work/verdicts")
if [ "$verdicts" -ne "$total" ]; then
  last=$(tail -n 1 "$work/verdicts")
  fail "$verdicts verdicts for $total archives: the process ended after '$last' (exit code $code)"
  tail -n 20 "$work/stderr"
fi
declare -A verdictOf
while IFS= read -r line; do
  verdictOf["${line%%: *}"]=${line#*: }
done <"$work/verdicts"
for archive in "${good[@]}"; do
  [ "${verdictOf[$archive]-}" = "ok" ] || fail "$archive: '${verdictOf[$archive]-none}', expected ok"
done
for archive in "${truncated[@]}"; do
  verdict=${verdictOf[$archive]-none}
  { [ "$verdict" = "ok" ] || [ "$verdict" = "none" ]; } &&
    fail "$archive: '$verdict', expected a failure"
done
# The exit code is the worst verdict: damage was met.
[ "$code" -ne 0 ] || fail "exit code 0 although archives were damaged"

okFlipped=$(for a in "${flipped[@]}"; do echo "${verdictOf[$a]-none}"; done | grep -c '^ok$')
summary="${#good[@]} good, ${#truncated[@]} truncated, ${#flipped[@]} flipped ($okFlipped still ok);"
summary+=" $total archives in ${seconds}s, exit code $code"
if [ $failures -eq 0 ]; then
  echo "embed: $summary"
  exit 0
fi
echo "embed: $failures failures; $summary"
exit 1
