#!/bin/sh
# Seed inputs for fuzz_volume_names, written into the folder given as $1: byte 0 picks the
# naming style (bit 0 old) and a double-byte code page (bit 1), the rest is the name.
set -e
out=${1:?usage: $0 FOLDER}
mkdir -p "$out"
n=0
for name in 'setup.exe' 'setup.sfx' 'archive.zuk' 'archive.part1.zuk' 'archive.part09.zuk' \
  'a.part99.zuk' 'name.part2of5.zuk' 'a1b.zuk' 'C:\dl\setup.z99' 'x.999' 'noext' 'dir1\noext' \
  'dir.v2\file' 'arc.' '.zuk' 'x.part1' '\\srv\share\v.z0a'; do
  for style in 0 1; do
    n=$((n + 1))
    printf "\\00$style%s" "$name" >"$out/name-$n"
  done
done
# A name at the capacity and Shift-JIS bytes that look like separators and digits.
{ printf '\001'; head -c 1018 /dev/zero | tr '\0' 'a'; printf '.z99'; } >"$out/long-old"
{ printf '\000'; head -c 1012 /dev/zero | tr '\0' 'a'; printf '.part99.zuk'; } >"$out/long-new"
printf '\002\201\134\201\071.part9.zuk' >"$out/dbcs"
