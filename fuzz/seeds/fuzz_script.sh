#!/bin/sh
# Seed inputs for fuzz_script (and the comments of the packer's seed archives), written into
# the folder given as $1: every command, text blocks, quoting, expansion, long lines.
set -e
out=${1:?usage: $0 FOLDER}
mkdir -p "$out"
printf 'Title=Zuk demo\r\nPath=Zuk Demo\r\nSavePath\r\nOverwrite=1\r\nText\r\n{\r\nWelcome to the <b>demo</b>.  \r\n}\r\nSetup=setup.exe /quiet\r\nShortcut=D, "setup.exe" -run, Demo, Start the demo, Demo, setup.exe\r\n' >"$out/install"
printf 'License=Terms\r\n{\r\nYou may use this software.\r\nNo warranty.\r\n}\r\nSilent=2\r\nPath=.\\sub\r\n' >"$out/license"
printf 'TempMode=Unpack into a temporary folder?\\nSure,Question\r\nPresetup=setup\r\nSetup="%%sfxname%%" -again\r\nSetup=readme.txt\r\n' >"$out/tempmode"
printf 'TempMode=Question@Title\r\nDelete=*.txt\r\nDelete=sub\r\nDelete=..\\escape\r\nDelete=\\abs\r\nShortcut=P,readme.txt,..\\up\r\nShortcut=S,"""quoted""",,,"",\r\nShortcut=T,setup.exe -x /y,"a,b",d,n,i\r\n' >"$out/delete"
printf 'Path="C:\\Program Files\\Zuk"\r\nPath=\\\\server\\share\r\nPath=%%HOME%%\\x\r\nSilent\r\nSilent=1\r\nOverwrite=2\r\nOverwrite=0\r\nExtSign=x\r\nunknown=1\r\n=\r\n' >"$out/paths"
printf 'Text=one line\nText\n{\n{\nnested } braces\n}\nText=%%LONG%%%%LONG%%\nLicense\n' >"$out/texts-lf"
{
  printf 'Setup='
  head -c 5000 /dev/zero | tr '\0' 'x'
  printf '\rPath=%%LONG%%\\%%LONG%%\rShortcut=D,%%LONG%%,%%LONG%%,%%LONG%%,%%LONG%%,%%LONG%%\r'
} >"$out/long-lines"
# Every command once (the packer's comment seeds use it too).
cat "$out/install" "$out/license" "$out/tempmode" "$out/delete" "$out/paths" >"$out/everything"
