#!/usr/bin/env bash
# A signed installer still installs: packs a small tree with zuk into a Windows installer,
# signs it with osslsigncode and a throw-away certificate (Authenticode, SHA-256), checks
# the signature, then runs the signed file silently (/s) under Wine and compares what it
# extracted with the tree.
# Usage: DISPLAY=:N signed-install.sh MODULE ZUK WORKDIR [WINE]
# MODULE is a zuksfx.exe that WINE (default /usr/lib/wine/wine64) runs; the Wine prefix is
# kept beside WORKDIR.
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "signed-install.sh needs an X display (DISPLAY)" >&2; exit 1; }
module=$(realpath "$1")
zuk=$(realpath "$2")
mkdir -p "$3"
work=$(realpath "$3")
wine=${4:-/usr/lib/wine/wine64}
export WINEPREFIX
WINEPREFIX="$(dirname "$work")/wine-signed"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
trap '"$(dirname "$wine")/wineserver64" -k 2>/dev/null || true' EXIT

rm -rf "$work"
mkdir -p "$work/app/lib" "$work/run"
printf 'read me\r\n' >"$work/app/readme.txt"
seq 1 30000 >"$work/app/lib/numbers.txt"
head -c 200000 /dev/urandom >"$work/app/lib/random.bin"
printf 'Path=.\\dest\r\n' >"$work/script.txt"
cd "$work"
"$zuk" a -q --sfx="$module" --comment=script.txt setup.exe app/.

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 1 \
  -subj "/CN=Zuk test signer" -addext extendedKeyUsage=codeSigning 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Zuk test setup" -h sha256 \
  -in setup.exe -out signed.exe
osslsigncode verify -CAfile cert.pem -in signed.exe >verify.log 2>&1 || {
  cat verify.log
  exit 1
}
grep -q "Signature verification: ok" verify.log
echo "signed: $(stat -c %s setup.exe) -> $(stat -c %s signed.exe) bytes, signature verified"

"$zuk" t signed.exe
set +e
(cd run && timeout 600 "$wine" ../signed.exe /s)
code=$?
set -e
echo "signed installer's exit code: $code"
[ $code -eq 0 ] || exit 1
diff -r app run/dest
echo "installed: $(cd run/dest && find . -type f | sort | tr '\n' ' ')"
