#!/bin/sh
# Seed inputs for fuzz_message_catalog, written into the folder given as $1: well-formed
# blocks and the bad forms a block can take.
set -e
out=${1:?usage: $0 FOLDER}
mkdir -p "$out"
printf '***messages***\r\n; German\r\n28968711="Schlie\303\237en"\r\n077e53df="Installieren"\r\n' >"$out/german"
printf '***messages***\n50a17ae8="RTL"\n3478d231="120*100"\n' >"$out/rtl-scaled"
printf '28968711="say \\"yes\\" \\t\\n\\\\ \\q" trailing\n' >"$out/escapes"
printf '28968711="no closing quote\n28968711=' >"$out/unclosed"
printf '28968711="Zu"\n2896871' >"$out/cut-key"
printf '28968711="Zu\0"\n' >"$out/zero-byte"
printf '\377\376\001\n28968711="\200\201"\r\r\n\\' >"$out/binary"
# Every text of the modules with its key, as a translator starts from it.
repo=$(cd "$(dirname "$0")/../.." && pwd)
zuk=${ZUK:-$repo/build/linux/bin/zuk}
[ -x "$zuk" ] || zuk=$repo/build/fuzz/bin/zuk
if [ -x "$zuk" ]; then "$zuk" translation-template >"$out/template" 2>/dev/null || true; fi
