#!/usr/bin/env bash
# Seed inputs for fuzz_extract, written into the folder given as $1: the packer's archives
# whole, volumes joined with the target's separator.
set -e
out=${1:?usage: $0 FOLDER}
. "$(dirname "$0")/packer-archives.sh"
arcs=${ZUK_SEED_ARCHIVES:-$repo/build/fuzz/seed-archives}
zuk_archives "$arcs"
mkdir -p "$out"
for f in "$arcs"/arc/*; do
  case $f in
    *.part[0-9]*.zuk | *.z[0-9][0-9] | */oldvol.zuk | */other-password.zuk) ;;
    *) cp "$f" "$out/$(basename "$f")" ;;
  esac
done
join_volumes() {  # output, volumes...
  local target=$1 first=1
  shift
  for v in "$@"; do
    [ $first -eq 1 ] || printf '=VOLUME='
    cat "$v"
    first=0
  done >"$target"
}
join_volumes "$out/volumes" $(ls "$arcs"/arc/volumes.part*.zuk | sort -V)
join_volumes "$out/volumes-encrypted" $(ls "$arcs"/arc/volumes-encrypted.part*.zuk | sort -V)
# A next volume whose headers do not decrypt with the password the run has.
join_volumes "$out/volume-other-password" "$arcs/arc/volumes-encrypted.part1.zuk" \
  "$arcs/arc/other-password.zuk"
join_volumes "$out/oldvol" "$arcs/arc/oldvol.zuk" $(ls "$arcs"/arc/oldvol.z[0-9][0-9] | sort)
