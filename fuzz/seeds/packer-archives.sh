# Sourced by the seed scripts: makes a set of small archives with the packer, once per
# folder. Every method and level, solid, filters (x86 and delta data), a known password
# ("fuzz", the one the extraction target gives), encrypted headers, comments holding setup
# scripts, name forms, volumes of both naming styles, streams, and installers with a small
# stand-in module and a translation block. Each archive stays under 64 KiB.
#
# ZUK names the packer (default: build/linux/bin/zuk, else build/fuzz/bin/zuk).

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "${ZUK:-}" ]; then
  ZUK="$repo/build/linux/bin/zuk"
  [ -x "$ZUK" ] || ZUK="$repo/build/fuzz/bin/zuk"
fi
ZUK_FUZZ_SEEDS=${ZUK_FUZZ_SEEDS:-$repo/build/fuzz/bin/zuk_fuzz_seeds}

# Deterministic sample data.
make_samples() {  # folder
  local d=$1
  mkdir -p "$d/tree/sub" "$d/tree/empty"
  perl -e 'for $i (1..150) { print "Line $i: the quick brown fox jumps over the lazy dog, ",
           "setup files are copied to the destination folder.\n" }' >"$d/text.txt"
  # Fixed-size records: four channels that each change slowly (a delta filter's case).
  perl -e 'binmode STDOUT; for $i (0..1499) { print pack("CCCC", $i & 255, ($i * 3) & 255,
           200 - ($i & 127), 7) }' >"$d/table.bin"
  # Calls and jumps with near targets among other bytes (an x86 filter's case).
  perl -e 'binmode STDOUT; print "MZ", "\0" x 62; for $i (0..700) { print pack("CCV", 0x55,
           ($i % 2) ? 0xE8 : 0xE9, ($i * 37) % 4096), chr($i & 255) x 2 }' >"$d/code.bin"
  perl -e 'binmode STDOUT; $x = 12345; for (1..3000) { $x = ($x * 1103515245 + 12345) % 2**31;
           print chr($x >> 16 & 255) }' >"$d/noise.bin"
  cp "$d/text.txt" "$d/tree/sub/copy.txt"
  : >"$d/tree/zero.txt"
  printf 'umlauts' >"$d/tree/gr"$'\303\274\303\237'"e.txt"
  printf 'kanji' >"$d/tree/"$'\346\274\242\345\255\227'".txt"
  # A stand-in for the installer module: the marker must be searched for behind it.
  perl -e 'binmode STDOUT; print "\x7fELF", "\1" x 60, "stand-in module " x 256' >"$d/module.bin"
  printf 'ACLDATA\0\1\2\3' >"$d/acl.bin"
  printf 'stream data\n' >"$d/stream.txt"
}

# Writes the scripts of fuzz/seeds/scripts.sh next to the samples.
make_scripts() {  # folder
  bash "$repo/fuzz/seeds/fuzz_script.sh" "$1/scripts"
}

zuk_archives() {  # folder
  local d=$1 a
  [ -x "$ZUK" ] || { echo "no packer at $ZUK (build the linux or fuzz preset)" >&2; return 1; }
  # Made again when the packer has changed since.
  [ -f "$d/.done" ] && [ "$d/.done" -nt "$ZUK" ] && return 0
  rm -rf "$d"
  mkdir -p "$d/in" "$d/arc"
  make_samples "$d/in"
  make_scripts "$d/in"
  "$ZUK" translation-template >"$d/in/translation.txt" 2>/dev/null || true
  a=$d/arc
  (
    cd "$d/in" || exit 1
    z() { "$ZUK" a -q "$@" >/dev/null 2>&1 || echo "seed archive failed: zuk a $*" >&2; }
    z -0 "$a/stored.zuk" text.txt tree
    for level in 1 2 3 4 5; do
      z -$level --method=lz "$a/lz$level.zuk" text.txt table.bin
    done
    z -5 --method=auto "$a/auto.zuk" text.txt noise.bin code.bin
    z -3 --method=ppm --ppm=2:1 "$a/ppm2.zuk" text.txt
    z -5 --method=ppm --ppm=8:1 "$a/ppm8.zuk" text.txt tree/sub/copy.txt
    z -5 --method=ppm --ppm=64:1 --solid "$a/ppm64-solid.zuk" text.txt table.bin
    z -3 --solid "$a/solid.zuk" text.txt tree table.bin
    z -5 --solid --method=auto "$a/solid-auto.zuk" text.txt code.bin table.bin
    z -3 --filter=x86 "$a/x86.zuk" code.bin
    z -3 --filter=delta:4 "$a/delta4.zuk" table.bin
    z -5 --filter=auto "$a/filter-auto.zuk" code.bin table.bin
    z -3 --solid --filter=delta:4 "$a/delta-solid.zuk" table.bin table.bin text.txt
    z -3 -pfuzz "$a/encrypted.zuk" text.txt table.bin
    z -0 -pfuzz "$a/encrypted-stored.zuk" text.txt
    z -3 -pfuzz --encrypt-headers --comment=scripts/install "$a/encrypted-headers.zuk" text.txt
    z -5 -pfuzz --method=ppm --ppm=6:1 --solid "$a/encrypted-ppm.zuk" text.txt tree/sub/copy.txt
    z -3 --comment=scripts/install "$a/comment.zuk" text.txt
    z -3 --comment=scripts/everything --comment-utf16 "$a/comment-utf16.zuk" table.bin
    z -0 --names=compact "$a/names-compact.zuk" tree
    z -0 --names=utf8 "$a/names-utf8.zuk" tree
    z -3 --stream=text.txt:info=stream.txt --acl=text.txt=acl.bin "$a/streams.zuk" text.txt
    z -1 --volume=1k "$a/volumes.zuk" noise.bin code.bin
    z -0 --volume=3k --old-volume-names "$a/oldvol.zuk" noise.bin text.txt
    z -0 --volume=2k -pfuzz --encrypt-headers "$a/volumes-encrypted.zuk" noise.bin
    z -3 -pother --encrypt-headers "$a/other-password.zuk" text.txt
    z -3 --sfx=module.bin --comment=scripts/install "$a/installer.exe" text.txt tree
    z -3 --sfx=module.bin --translation=translation.txt --comment=scripts/license \
      "$a/installer-translated.exe" table.bin
  )
  touch "$d/.done"
}
