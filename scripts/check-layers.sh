#!/usr/bin/env bash
# Checks the includes of src/ against the layer graph (docs/architecture.md), the same graph
# src/CMakeLists.txt links:
#   platform <- format (headers only) ; platform <- crypt ; format <- unpack
#   format, crypt <- archive ; archive, unpack <- extract ; archive, unpack <- pack
#   extract <- sfx/common ; front ends on top
# A file may include its own folder and the layers its folder stands on, directly or through
# others; never a layer above or beside it (crypt and unpack, extract and pack, pack and
# sfx/common stand side by side). The front ends (sfx/console, sfx/posix, sfx/win32, cli, api)
# do not include each other, except sfx/console -> sfx/posix.
# Operating-system headers belong in src/platform/, src/sfx/posix/ and src/sfx/win32/ only.
# Prints every violation and exits 1 when there is one; the last line is a summary.
set -uo pipefail
cd "$(dirname "$0")/../src"

find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' -o -name '*.rc' \) \
  -printf '%P\n' | LC_ALL=C sort | LC_ALL=C awk '
BEGIN {
  # Each layer and the layers it stands on directly (as it links them).
  stands["platform"] = ""
  stands["format"] = "platform"
  stands["crypt"] = "platform"
  stands["unpack"] = "format"
  stands["archive"] = "format crypt"
  stands["extract"] = "archive unpack"
  stands["pack"] = "archive unpack"
  stands["sfx/common"] = "extract"
  stands["sfx/console"] = "sfx/common sfx/posix"
  stands["sfx/posix"] = "sfx/common"
  stands["sfx/win32"] = "sfx/common"
  stands["cli"] = "pack extract"
  stands["api"] = "pack extract"
  for (layer in stands) {
    n = split(stands[layer], parts, " ")
    for (i = 1; i <= n; ++i) below[layer, parts[i]] = 1
  }
  # Everything a layer stands on, through the others too.
  do {
    grew = 0
    for (pair in below) {
      split(pair, ends, SUBSEP)
      for (next_ in stands)
        if (((ends[2], next_) in below) && !((ends[1], next_) in below)) {
          below[ends[1], next_] = 1
          grew = 1
        }
    }
  } while (grew)
  split("sfx/console sfx/posix sfx/win32 cli api", front, " ")
  for (i = 1; i in front; ++i) isFront[front[i]] = 1
  split("platform sfx/posix sfx/win32", osFolders, " ")
  for (i = 1; i in osFolders; ++i) osAllowed[osFolders[i]] = 1

  # Headers of the operating system (compared in lower case): POSIX, then Windows.
  posix = "unistd.h termios.h signal.h csignal fcntl.h dirent.h pthread.h spawn.h dlfcn.h " \
          "poll.h pwd.h grp.h iconv.h langinfo.h utime.h glob.h fnmatch.h syslog.h sched.h " \
          "semaphore.h libgen.h wordexp.h ftw.h mntent.h"
  windows = "windows.h windowsx.h winbase.h windef.h winnt.h winuser.h wingdi.h winreg.h " \
            "winerror.h wincon.h winver.h winsock.h winsock2.h ws2tcpip.h shlobj.h " \
            "shellapi.h shlwapi.h shobjidl.h objbase.h objidl.h ole2.h oleauto.h olectl.h " \
            "ocidl.h exdisp.h mshtml.h mshtmhst.h commctrl.h commdlg.h richedit.h io.h " \
            "direct.h process.h conio.h tchar.h aclapi.h accctrl.h psapi.h tlhelp32.h " \
            "versionhelpers.h"
  n = split(posix " " windows, names, " ")
  for (i = 1; i <= n; ++i) osHeader[names[i]] = 1
  osPrefix = "^(sys|netinet|arpa|linux|asm|bits)/"
  violations = 0
  files = 0
}

# The layer folder of a path below src/: its first component, two for sfx.
function layerOf(path,   parts) {
  split(path, parts, "/")
  return parts[1] == "sfx" ? "sfx/" parts[2] : parts[1]
}

function fail(text) {
  print text
  ++violations
}

function checkFile(file,   layer, line, lineNumber, header, kind, target, where) {
  ++files
  layer = layerOf(file)
  if (!(layer in stands)) {
    fail("src/" file ": the folder " layer " has no place in the layer graph")
    return
  }
  lineNumber = 0
  while ((getline line < file) > 0) {
    ++lineNumber
    if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) continue
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    kind = substr(line, 1, 1)
    header = substr(line, 2)
    sub(/[>"].*$/, "", header)
    where = "src/" file ":" lineNumber
    if (kind == "<") {
      lower = tolower(header)
      if ((lower in osHeader || lower ~ osPrefix) && !(layer in osAllowed))
        fail(where ": <" header "> is a system header; only src/platform, src/sfx/posix " \
             "and src/sfx/win32 include those")
      continue
    }
    if (header !~ /\//) continue
    target = layerOf(header)
    if (!(target in stands) || target == layer || (layer, target) in below) continue
    if ((target, layer) in below)
      fail(where ": " layer " may not include " header " (" target " is a layer above " layer ")")
    else if (layer in isFront && target in isFront)
      fail(where ": " layer " may not include " header " (front ends do not include each other)")
    else
      fail(where ": " layer " may not include " header " (" layer " does not stand on " \
           target ")")
  }
  close(file)
}

{ checkFile($0) }

END {
  if (violations == 0) {
    print "layers: " files " files, no violations"
    exit 0
  }
  print "layers: " violations " violations in " files " files"
  exit 1
}'
