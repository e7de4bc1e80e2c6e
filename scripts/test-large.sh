#!/usr/bin/env bash
# Packs and extracts more than 4 GiB through one encoder, at level 1 and level 5, solid and
# not, and checks that what comes back is exactly what went in. Stream positions, sizes and
# progress all pass 2^32 on the way (`make test-large`; README.md says how long it takes).
#
# Inputs, made here (mostly sparse, so the disk holds little of them):
#   solid/   a sparse 4.3 GiB file, then a small real file after it in the same stream
#   many/    three sparse files of 3 GiB in all, a generated pattern (a random MiB repeated with a
#            counter, so matches are found) across the point where positions are moved
#            down, another sparse GiB across 4 GiB, noise that goes stored, small files
#   stored/  (level 1) 4.1 GiB of noise: a stored entry larger than 4 GiB, decided past
#            its check, so its packed copy is unpacked again to give its bytes
# The sparse inputs are compared with cmp after `zuk x`; the rest by `zuk t` (CRCs) too.
# ZUK_LARGE_LEVELS (default "1 5") and ZUK_LARGE_STORED (default 1) trim the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
zuk=${ZUK:-$root/build/linux/bin/zuk}
levels=${ZUK_LARGE_LEVELS:-1 5}
stored=${ZUK_LARGE_STORED:-1}
work=$(mktemp -d "${TMPDIR:-/tmp}/zuk-large.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# GiB: the extracted copies of the sparse inputs, and with the noise its packed copy,
# archive and extraction.
need=8
[ "$stored" = 1 ] && need=18
free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free" -lt $((need * 1024 * 1024)) ]; then
  echo "test-large: needs about $need GiB free in $work, has $((free / 1024 / 1024)) GiB"
  exit 1
fi

step() {  # name, command...: one line per step, with its time
  local name=$1 start=$SECONDS
  shift
  if "$@" >"$work/step.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok   $name ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    echo "FAIL $name ($((SECONDS - start)) s)"
    tail -n 20 "$work/step.log"
  fi
}

# A random MiB repeated, each copy followed by its number: long matches a MiB back.
pattern() {  # file, MiB
  head -c 1048576 /dev/urandom >"$work/block"
  local i
  for ((i = 0; i < $2; ++i)); do
    cat "$work/block"
    printf '%08d' "$i"
  done >"$1"
}

mkdir -p "$work/solid" "$work/many"
truncate -s 4400M "$work/solid/1-zeros.bin"
cp "$root/README.md" "$work/solid/2-tail.txt"
head -c 300000 /dev/urandom >>"$work/solid/2-tail.txt"
truncate -s 1G "$work/many/1-zeros.bin"
truncate -s 1G "$work/many/2-zeros.bin"
truncate -s 1000M "$work/many/3-zeros.bin"
pattern "$work/many/4-pattern.bin" 160
truncate -s 1G "$work/many/5-zeros.bin"
head -c 20000000 /dev/urandom >"$work/many/6-noise.bin"
cp "$root/docs/cli.md" "$work/many/7-small.md"
cp "$root/docs/architecture.md" "$work/many/8-small.md"

# Packs FOLDER at LEVEL (with OPTIONS), tests the archive and extracts it over the input's
# copy: every file must come back byte for byte.
roundTrip() {  # folder, level, options...
  local folder=$1 level=$2
  shift 2
  local archive="$work/out.zuk" dest="$work/x"
  rm -rf "$archive" "$dest"
  "$zuk" a -q "-$level" "$@" "$archive" "$work/$folder" || return 1
  "$zuk" t -q "$archive" || return 1
  mkdir "$dest"
  "$zuk" x -q "$archive" "$dest" || return 1
  local f
  for f in "$work/$folder"/*; do
    cmp "$f" "$dest/$folder/$(basename "$f")" || return 1
  done
  rm -rf "$archive" "$dest"
}

for level in $levels; do
  step "level $level solid: 4.3 GiB of zeros, then a small file" roundTrip solid "$level" --solid
  step "level $level: 5.2 GiB in 8 files, one encoder" roundTrip many "$level" -T2
done

if [ "$stored" = 1 ]; then
  mkdir -p "$work/stored"
  head -c 4400000000 /dev/urandom >"$work/stored/noise.bin"
  step "level 1: 4.1 GiB of noise, stored" roundTrip stored 1
  rm -rf "$work/stored"
fi

echo "large inputs: $passed passed, $failed failed"
[ "$failed" = 0 ]
