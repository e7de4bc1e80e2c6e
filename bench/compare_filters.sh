#!/bin/sh
# Executables through zuk -5 with filters (auto: the x86 filter is chosen by content) and
# without, against xz -9 plain and with its own x86 filter: sizes and decode times, one run.
# Run by hand (not part of `make test`); see bench/README.md.
#
#   bench/compare_filters.sh [MIB]     corpus of about MIB MiB of ELF files (default 48)
set -eu

REPO=$(cd "$(dirname "$0")/.." && pwd)
MIB=${1:-48}
BUILD="$REPO/build/bench-filters"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUK_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j2 zuk-cli >/dev/null
ZUK="$BUILD/bin/zuk"
command -v xz >/dev/null || { echo "xz is needed (apt-get install xz-utils)"; exit 1; }

# The corpus: x86-64 ELF programs and libraries of this machine, largest first, until MIB.
mkdir -p "$WORK/exe"
limit=$((MIB * 1024 * 1024))
total=0
for f in $(find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +64k 2>/dev/null |
           xargs ls -S 2>/dev/null); do
  head -c 4 "$f" 2>/dev/null | grep -q "ELF" || continue
  size=$(stat -c %s "$f")
  [ $((total + size)) -gt "$limit" ] && continue
  cp "$f" "$WORK/exe/" 2>/dev/null || continue
  total=$((total + size))
done
echo "corpus: $(ls "$WORK/exe" | wc -l) executables, $total bytes"
(cd "$WORK" && tar cf exe.tar exe)

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

row() {  # name, packed file, decode command...
  name=$1; file=$2; shift 2
  t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  size=$(stat -c %s "$file")
  printf "%-24s %12d  %6.2f%%  decode %6.2fs\n" "$name" "$size" \
    "$(echo "100 * $size / $total" | bc -l)" "$(elapsed "$t0" "$t1")"
}

cd "$WORK"
"$ZUK" a -q -5 --filter=off nofilter.zuk exe
"$ZUK" a -q -5 filter.zuk exe
"$ZUK" a -q -5 --solid --filter=off nofilter-solid.zuk exe
"$ZUK" a -q -5 --solid filter-solid.zuk exe
xz -9 -k -c exe.tar > plain.tar.xz
xz -k -c --x86 --lzma2=preset=9 exe.tar > x86.tar.xz

row "zuk -5 (no filter)"      nofilter.zuk        "$ZUK" t nofilter.zuk
row "zuk -5"                  filter.zuk          "$ZUK" t filter.zuk
row "zuk -5 --solid (no f.)"  nofilter-solid.zuk  "$ZUK" t nofilter-solid.zuk
row "zuk -5 --solid"          filter-solid.zuk    "$ZUK" t filter-solid.zuk
row "xz -9"                   plain.tar.xz        xz -d -c plain.tar.xz
row "xz --x86 -9"             x86.tar.xz          xz -d -c x86.tar.xz
