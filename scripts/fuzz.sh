#!/usr/bin/env bash
# Runs the libFuzzer targets of the fuzz preset under ASan and UBSan, one after the other,
# each from its seeds (fuzz/seeds/<target>.sh, fuzz/seeds/<target>/) and its dictionary,
# keeping what it learns in build/fuzz/corpus/<target> for the next run.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   (FUZZ_SECONDS, default 600 per target)
#
# Prints per target the executions, the coverage (cov: edges, ft: features), the corpus
# size and the findings (crash, leak, timeout and out-of-memory files in
# build/fuzz/findings/<target>). The exit status is 1 when a target found something.
# Set FUZZ_NICE=0 to run at normal priority.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-${FUZZ_SECONDS:-600}}
shift || true
bin=build/fuzz/bin

# The dictionary of each target (several are joined into one file).
dictionary() {  # target -> path or nothing
  local parts
  case $1 in
    fuzz_block_headers) parts="archive" ;;
    fuzz_extract) parts="archive lz script" ;;
    fuzz_lz_decoder) parts="lz filters" ;;
    fuzz_ppm) parts="lz" ;;
    fuzz_filters) parts="filters" ;;
    fuzz_script) parts="script" ;;
    fuzz_volume_names) parts="volume_names" ;;
    fuzz_message_catalog) parts="message_catalog" ;;
    fuzz_html_text) parts="html_text" ;;
    fuzz_pack) parts="pack" ;;
    *) return 0 ;;
  esac
  mkdir -p build/fuzz/dict
  local out=build/fuzz/dict/$1.dict p
  : >"$out"
  for p in $parts; do cat "fuzz/dict/$p.dict" >>"$out"; done
  echo "$out"
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$bin"/fuzz_*; do targets+=("$(basename "$t")"); done
fi

export ZUK_FUZZ_SEEDS="$root/$bin/zuk_fuzz_seeds"
# Undefined behaviour is a finding, not a line in the log.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
found=0
printf '%-22s %12s %8s %8s %8s  %s\n' target executions cov ft corpus findings
for name in "${targets[@]}"; do
  target=$bin/$name
  [ -x "$target" ] || { echo "$name: not built ($target)"; found=1; continue; }
  corpus=build/fuzz/corpus/$name
  # The packer's target runs a few inputs a second: replaying its kept corpus alone would
  # take minutes, so a short run (make test's) starts from the seeds in a corpus of its own.
  if [ "$name" = fuzz_pack ] && [ "$seconds" -lt 300 ]; then
    corpus=build/fuzz/corpus-short/$name
    rm -rf "$corpus"
  fi
  seeds=build/fuzz/seeds/$name
  findings=build/fuzz/findings/$name
  log=build/fuzz/$name.log
  mkdir -p "$corpus" "$seeds" "$findings"
  if [ -x "fuzz/seeds/$name.sh" ] && ! "fuzz/seeds/$name.sh" "$seeds" >"build/fuzz/$name.seeds.log" 2>&1; then
    echo "$name: seed script failed (build/fuzz/$name.seeds.log)"
  fi
  extra=("$seeds")
  [ -d "fuzz/seeds/$name" ] && extra+=("fuzz/seeds/$name")
  dict=$(dictionary "$name")
  touch build/fuzz/$name.started
  # One process, no -jobs/-workers: the machine is shared.
  # The timeout is wall-clock time: generous, since a niced run on a busy machine waits.
  # The findings' folder is absolute: the targets that write files work in a folder of their
  # own while an input runs, which is when a timeout writes its input.
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout="${FUZZ_TIMEOUT:-120}"
    -print_final_stats=1
    -artifact_prefix="$root/$findings/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  nice -n "${FUZZ_NICE:-19}" "$target" "${args[@]}" "$corpus" "${extra[@]}" >"$log" 2>&1
  status=$?
  execs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  ft=$(grep -Eo 'ft: [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+')
  files=$(find "$corpus" -type f | wc -l)
  # slow-unit files only note inputs that took long; they are not findings.
  artifacts=$(find "$findings" -type f -newer "build/fuzz/$name.started" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if [ $status -ne 0 ] || [ "$artifacts" -gt 0 ]; then
    found=1
    result="$artifacts in $findings (log $log)"
  else
    result="none"
  fi
  printf '%-22s %12s %8s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$files" \
    "$result"
done
exit $found
