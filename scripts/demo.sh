#!/usr/bin/env bash
# Packs examples/ into a Linux installer in build/demo/ and runs it silently in a temporary
# folder: shows what the installer extracted, what its setup program printed and the exit
# code. Also lists what the build produced for each target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
for preset in linux mingw; do
  echo "== build/$preset/bin =="
  ls -l "build/$preset/bin" || true
done

zuk=${ZUK:-build/linux/bin/zuk}
mkdir -p build/demo
rm -f build/demo/zuk-demo-setup
echo
echo "== packing examples/ into build/demo/zuk-demo-setup =="
"$zuk" a --sfx=linux --comment=examples/setup.txt build/demo/zuk-demo-setup examples/app/.
ls -l build/demo/zuk-demo-setup
echo "-- the script (the archive comment) --"
cat examples/setup.txt | tr -d '\r'

work=$(mktemp -d "${TMPDIR:-/tmp}/zuk-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo
echo "== running the installer silently (/s) in $work =="
set +e
(cd "$work" && HOME="$work/home" XDG_DATA_HOME="$work/home/share" XDG_CONFIG_HOME="$work/home/config" \
  "$root/build/demo/zuk-demo-setup" /s)
code=$?
set -e
sleep 1  # the setup program runs on its own after the installer ends
echo "exit code: $code"
echo "-- extracted --"
(cd "$work" && find zuk-demo -print | sort)
echo "-- shortcut --"
find "$work/home" -name '*.desktop' -print -exec cat {} \;
exit $code
