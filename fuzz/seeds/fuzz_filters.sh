#!/bin/sh
# Seed inputs for fuzz_filters, written into the folder given as $1: the packer's filter
# programs (x86, delta) run directly and announced by definitions.
set -e
out=${1:?usage: $0 FOLDER}
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
"${ZUK_FUZZ_SEEDS:-$repo/build/fuzz/bin/zuk_fuzz_seeds}" filters "$out"
