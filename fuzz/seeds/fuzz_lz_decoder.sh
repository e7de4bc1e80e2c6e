#!/usr/bin/env bash
# Seed inputs for fuzz_lz_decoder, written into the folder given as $1: the packed streams
# of the packer's compressed entries (up to three per input, solid when they are).
set -e
out=${1:?usage: $0 FOLDER}
. "$(dirname "$0")/packer-archives.sh"
arcs=${ZUK_SEED_ARCHIVES:-$repo/build/fuzz/seed-archives}
zuk_archives "$arcs"
mkdir -p "$out"
for f in "$arcs"/arc/*; do
  "$ZUK_FUZZ_SEEDS" lz "$f" "$out/$(basename "$f")" || true
done
