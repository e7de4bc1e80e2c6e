#!/bin/sh
# PPM: zuk --ppm against python3-ppmd (the same model with another range coder) at the
# same order and memory, encode and decode time as ratios; and zuk --ppm against xz -9 on
# text (size). Run by hand (not part of `make test`); see bench/README.md.
#
#   bench/compare_ppm.sh [MIB] [ORDER] [MB]   about MIB MiB of text (default 8),
#                                              order 16 and 64 MiB of model by default
set -eu

REPO=$(cd "$(dirname "$0")/.." && pwd)
MIB=${1:-8}
ORDER=${2:-16}
MB=${3:-64}
BUILD="$REPO/build/bench-ppm"
PY=/usr/bin/python3  # Debian's python: the one python3-ppmd installs into
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

cmake -S "$REPO" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUK_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j2 zuk-cli >/dev/null
ZUK="$BUILD/bin/zuk"
command -v xz >/dev/null || { echo "xz is needed (apt-get install xz-utils)"; exit 1; }
"$PY" -c 'import ppmd' 2>/dev/null || { echo "python3-ppmd is needed (apt-get install python3-ppmd)"; exit 1; }

# The corpus: C headers and package copyright notes of this machine (prose and source
# code), in a fixed order, until MIB MiB.
limit=$((MIB * 1024 * 1024))
find /usr/include /usr/share/doc -type f \( -name '*.h' -o -name copyright \) 2>/dev/null |
  LC_ALL=C sort | while read -r f; do
    [ "$(stat -c %s "$WORK/text.txt" 2>/dev/null || echo 0)" -ge "$limit" ] && break
    cat "$f" >> "$WORK/text.txt"
  done
truncate -s "$limit" "$WORK/text.txt"
echo "corpus: $limit bytes of text; order $ORDER, $MB MiB"

now() { date +%s.%N; }
cd "$WORK"
t0=$(now); "$ZUK" a -q --ppm="$ORDER:$MB" text.zuk text.txt; t1=$(now)
"$ZUK" t -q text.zuk; t2=$(now)
zuk_enc=$(echo "$t1 - $t0" | bc); zuk_dec=$(echo "$t2 - $t1" | bc)

# python3-ppmd: the calls into its C core only (reading and writing files excluded).
set -- $("$PY" - "$ORDER" "$MB" <<'PYEOF'
import io, sys, time, ppmd
order, mem = int(sys.argv[1]), int(sys.argv[2]) << 20
data = open('text.txt', 'rb').read()
out = io.BytesIO()
t0 = time.perf_counter()
enc = ppmd.Ppmd7Encoder(out, order, mem)
enc.encode(data)
enc.flush()
enc.close()
t1 = time.perf_counter()
packed = out.getvalue()
dec = ppmd.Ppmd7Decoder(io.BytesIO(packed), order, mem)
back = dec.decode(len(data))
t2 = time.perf_counter()
assert back == data
print(t1 - t0, t2 - t1, len(packed))
PYEOF
)
ppmd_enc=$1; ppmd_dec=$2; ppmd_size=$3

xz -9 -k -c text.txt > text.xz
zuk_size=$(stat -c %s text.zuk); xz_size=$(stat -c %s text.xz)

printf "%-10s %12s %10s %10s\n" "" size encode decode
printf "%-10s %12d %9.2fs %9.2fs\n" "zuk --ppm" "$zuk_size" "$zuk_enc" "$zuk_dec"
printf "%-10s %12d %9.2fs %9.2fs\n" "ppmd" "$ppmd_size" "$ppmd_enc" "$ppmd_dec"
printf "%-10s %12d\n" "xz -9" "$xz_size"
printf "zuk/ppmd encode time %.2f, decode time %.2f [<= 1]; zuk/xz -9 size %.3f [<= 0.85]\n" \
  "$(echo "$zuk_enc / $ppmd_enc" | bc -l)" "$(echo "$zuk_dec / $ppmd_dec" | bc -l)" \
  "$(echo "$zuk_size / $xz_size" | bc -l)"

# A second text, with few long repeats: the plain-text documents of installed packages.
find /usr/share/doc -type f -name '*.txt' 2>/dev/null | LC_ALL=C sort | xargs cat > docs.txt
"$ZUK" a -q --ppm="$ORDER:$MB" docs.zuk docs.txt
xz -9 -k -c docs.txt > docs.xz
printf "documents: %d bytes; zuk --ppm %d, xz -9 %d; zuk/xz -9 size %.3f [<= 0.85]\n" \
  "$(stat -c %s docs.txt)" "$(stat -c %s docs.zuk)" "$(stat -c %s docs.xz)" \
  "$(echo "$(stat -c %s docs.zuk) / $(stat -c %s docs.xz)" | bc -l)"
