#!/usr/bin/env bash
# Seed inputs for fuzz_pack, written into the folder given as $1: option bytes (see
# fuzz/fuzz_pack.cpp) in front of pieces of real files of several kinds: prose, C source,
# an executable, compressed data, fixed-size records and long runs, and pieces of three
# kinds with an empty file between them as separate files. Each stays under 16 KiB.
set -e
out=${1:?usage: $0 FOLDER}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c 12000 "$repo/docs/fuzzing.md" >"$work/text"
head -c 12000 "$repo/src/pack/lz_encoder.cpp" >"$work/source"
head -c 12000 "$(command -v sh)" >"$work/program"
gzip -9 -n -c "$repo/docs/architecture.md" | head -c 12000 >"$work/compressed"
perl -e 'binmode STDOUT; for $i (0..2499) { print pack("CCCC", $i & 255, ($i * 3) & 255,
         200 - ($i & 127), 7) }' >"$work/records"
# Files of each kind in one input, cut where the target's separator stands.
{ head -c 4000 "$work/text"; printf '=FILE='; head -c 4000 "$work/source"; printf '=FILE=';
  printf '=FILE='; head -c 4000 "$work/program"; } >"$work/several"
perl -e 'binmode STDOUT; print "\0" x 3000; for $i (0..15) { print chr(97 + $i % 3) x (250 + $i) }
         print "\0" x 2000, "xyz" x 700' >"$work/runs"

# Option bytes: level + 6 * method (lz, ppm, auto); flags (1 solid, 2 two threads, 4 packed
# ahead, 8 data encrypted, 16 headers too, 24 long password, 32 old volume names, 64 folder);
# filter (0 auto, 1 off, 2 x86, 3 + 4 * (channels - 1) delta); PPM order and size; files - 1
# + 4 * copies (8 and 100 at 2 and 3); volumes; piece size.
options=(
  "1 0 0 0 0 0 0"
  "3 1 0 0 2 0 0"
  "5 3 0 0 1 0 0"
  "11 0 0 14 0 0 0"
  "16 4 0 0 3 0 0"
  "0 8 0 0 1 3 0"
  "2 16 2 0 0 2 0"
  "15 66 15 0 2 0 1"
  "17 3 1 70 1 0 0"
  "7 56 0 140 0 2 4"
)
# Copies of the data, past the 1 MiB parts of auto: slower, so two kinds only.
copies=(
  "4 0 0 0 8 0 0"
  "16 1 0 0 13 0 0"
)
n=0
seeds() {  # options row, kinds...
  local row=$1 bytes kind
  shift
  n=$((n + 1))
  bytes=$(for b in $row; do printf '\\%03o' "$b"; done)
  for kind in "$@"; do
    { printf "$bytes"; cat "$work/$kind"; } >"$out/$kind-$n"
  done
}
for row in "${options[@]}"; do seeds "$row" text source program compressed records runs several; done
for row in "${copies[@]}"; do seeds "$row" source records; done
