#!/usr/bin/env bash
# Seed inputs for fuzz_block_headers, written into the folder given as $1: every block
# header of the packer's unencrypted archives.
set -e
out=${1:?usage: $0 FOLDER}
. "$(dirname "$0")/packer-archives.sh"
arcs=${ZUK_SEED_ARCHIVES:-$repo/build/fuzz/seed-archives}
zuk_archives "$arcs"
mkdir -p "$out"
for f in "$arcs"/arc/*; do
  "$ZUK_FUZZ_SEEDS" headers "$f" "$out/$(basename "$f")" || true
done
