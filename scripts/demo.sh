#!/usr/bin/env bash
# Shows what the build produced for each target.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in linux mingw; do
  echo "== build/$preset/bin =="
  ls -l "build/$preset/bin"
done
