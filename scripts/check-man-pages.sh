#!/usr/bin/env bash
# The options each command prints with --help against those its manual page (docs/man/)
# and docs/cli.md describe: an option on one side only fails, so that the pages cannot fall
# behind the help texts (or keep an option that is gone).
#
#   scripts/check-man-pages.sh [BIN_DIR]    (default: build/linux/bin, with zuk and zuksfx)
#
# What counts as "described": in a manual page, the items (.TP) of the sections named after
# the command (OPTIONS OF zuk a, OPTIONS OF zuk x AND zuk t ...; OPTIONS in zuksfx.1; the
# commands of zuk --help are the items of COMMANDS); in docs/cli.md, the first column of the
# tables under the command's heading. --help, which every command has, needs only to be
# mentioned somewhere in the document.
set -uo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/linux/bin}
problems=0

for b in zuk zuksfx; do
  [ -x "$bin/$b" ] || { echo "man pages: $bin/$b not built"; exit 1; }
done

# One option per line, sorted, from text on stdin: --long (without its value) and -x (a
# short option keeps one letter: -pPASSWORD is -p).
option_words() {
  grep -oE '(^|[^-A-Za-z0-9])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[^-]*//' |
    sed -E '/^--/!s/^(-[A-Za-z0-9]).*/\1/' | sort -u
}

# The option column of a --help text: lines that start with "  -", up to the description
# (two spaces, or the first word that starts with a small letter).
help_options() {
  grep -E '^  -' | sed -E 's/^  //; s/  .*$//' |
    awk '{ out = ""; for (i = 1; i <= NF; i++) { if ($i ~ /^[a-z]/) break; out = out " " $i }
           print out }' | option_words
}

# The commands listed by zuk --help (the first word of each line under "Commands:").
help_commands() {
  awk '/^Commands:/ { on = 1; next } on && /^$/ { on = 0 } on && /^  [^ ]/ { print $1 }' |
    sort -u
}

# "HEADING<TAB>ITEM" for every .TP item of a manual page, font escapes removed.
man_items() {  # file
  sed -E 's/\\f(\[[A-Z]*\]|[A-Z])//g; s/\\-/-/g; s/"//g' "$1" |
    awk '/^\.SH / { sub(/^\.SH +/, ""); heading = $0; next }
         /^\.TP/ { item = 1; next }
         item { item = 0; sub(/^\.[A-Z]+ +/, ""); print heading "\t" $0 }'
}

# The items of the sections whose heading matches the extended regex.
man_section_items() {  # file, heading regex
  man_items "$1" | awk -F '\t' -v re="$2" '$1 ~ re { print $2 }'
}

# The first column of the tables under a "## zuk COMMAND" heading of docs/cli.md, up to the
# next "## " heading of another command or topic.
cli_md_first_cells() {  # command
  awk -v cmd="$1" '/^## / { on = ($0 ~ "^## zuk " cmd " ") } on && /^\| *`/ {
                     split($0, cell, "|"); print cell[2] }' docs/cli.md
}

# Prints what one list has and the other lacks; both lists one word per line, sorted.
compare() {  # what, described-in, help list, doc list
  local what=$1 doc=$2 help_list=$3 doc_list=$4 w
  for w in $(comm -23 <(echo "$help_list" | grep -vx -- '--help') \
                      <(echo "$doc_list" | grep -vx -- '--help')); do
    echo "$what: $w is in --help but not in $doc"
    problems=$((problems + 1))
  done
  for w in $(comm -13 <(echo "$help_list" | grep -vx -- '--help') \
                      <(echo "$doc_list" | grep -vx -- '--help')); do
    echo "$what: $w is in $doc but not in --help"
    problems=$((problems + 1))
  done
}

mentions_help() {  # file
  grep -qE -- '(\\-\\-|--)help' "$1" || { echo "$1 never mentions --help"; problems=$((problems + 1)); }
}

# zuk --help: its commands (and --version) are the items of COMMANDS in zuk.1.
compare "zuk" docs/man/zuk.1 "$("$bin/zuk" --help | help_commands)" \
  "$(man_section_items docs/man/zuk.1 '^COMMANDS$' | awk '{ print $1 }' | sort -u)"

for cmd in a x t l; do
  help_list=$("$bin/zuk" "$cmd" --help | help_options)
  compare "zuk $cmd" docs/man/zuk.1 "$help_list" \
    "$(man_section_items docs/man/zuk.1 "^OPTIONS OF .*zuk $cmd( |$)" | option_words)"
  compare "zuk $cmd" docs/cli.md "$help_list" "$(cli_md_first_cells "$cmd" | option_words)"
done

compare "zuksfx" docs/man/zuksfx.1 "$("$bin/zuksfx" --help | help_options)" \
  "$(man_section_items docs/man/zuksfx.1 '^OPTIONS$' | option_words)"

for f in docs/man/zuk.1 docs/man/zuksfx.1 docs/cli.md; do mentions_help "$f"; done

if [ "$problems" -eq 0 ]; then
  echo "man pages: the options of zuk, zuk a, x, t, l and zuksfx agree with docs/man and docs/cli.md"
else
  echo "man pages: $problems differences between --help and the documents"
  exit 1
fi
