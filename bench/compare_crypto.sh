#!/usr/bin/env bash
# Side by side with OpenSSL, in one run on this machine, as ratios:
#  - key derivation: one uncached derivation against OpenSSL's SHA-1 hashing the same byte
#    stream (the derivation's input written out; its digest is checked against our key);
#  - AES-128-CBC decryption throughput against `openssl speed -evp aes-128-cbc -decrypt`.
# Both in the fast form (AES-NI, SHA extensions when present) and the table form.
# Usage: bench/compare_crypto.sh   (needs g++ and openssl)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }
g++ -std=c++17 -O2 -I"$root/src" "$root/bench/crypto_speed.cpp" "$root"/src/crypt/*.cpp \
    "$root"/src/platform/*.cpp "$root"/src/platform/posix/*.cpp -o "$work/crypto_speed"
speed="$work/crypto_speed"

# OpenSSL throughput in bytes per second for large buffers (the last column of its table).
openssl_rate() {
  openssl speed "$@" -bytes 16384 -seconds 1 2>/dev/null | tail -1 | awk '{v=$NF; sub(/k$/,"",v); print v*1000}'
}

sha_rate=$(openssl_rate -evp sha1)
echo "Key derivation (0x40000 SHA-1 rounds, salted; ms, lower is better)"
printf "  %-10s %10s %10s %10s %12s %12s\n" password bytes ours tables openssl ours/openssl
for password in secret12 "a much longer passphrase"; do
  "$speed" stream "$password" salt "$work/stream"
  bytes=$(stat -c %s "$work/stream")
  # The digest of the stream is the key with its 4-byte groups reversed.
  digest=$(openssl dgst -sha1 -r "$work/stream" | cut -c1-32)
  key=$("$speed" key "$password" salt | cut -d' ' -f1)
  expect=$(echo "$digest" | sed -E 's/(..)(..)(..)(..)/\4\3\2\1/g')
  [ "$key" = "$expect" ] || { echo "derived key differs from openssl's digest" >&2; exit 1; }
  ours=$("$speed" derive "$password" salt)
  tables=$("$speed" derive "$password" salt tables)
  theirs=$(awk -v b="$bytes" -v r="$sha_rate" 'BEGIN{printf "%.3f", b / r * 1000}')
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN{printf "%.2f", a / b}')
  printf "  %-10.10s %10s %10s %10s %12s %12s\n" "$password" "$bytes" "$ours" "$tables" "$theirs" "$ratio"
done
rm -f "$work/stream"

echo
echo "AES-128-CBC decryption (MB/s, 16 KiB buffers, higher is better)"
aes_rate=$(openssl_rate -evp aes-128-cbc -decrypt)
ours=$("$speed" aes)
tables=$("$speed" aes tables)
theirs=$(awk -v r="$aes_rate" 'BEGIN{printf "%.1f", r / 1e6}')
printf "  %10s %10s %10s %14s\n" ours tables openssl ours/openssl
printf "  %10s %10s %10s %14s\n" "$ours" "$tables" "$theirs" \
  "$(awk -v a="$ours" -v b="$theirs" 'BEGIN{printf "%.2f", a / b}')"
