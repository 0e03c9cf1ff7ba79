#!/usr/bin/env bash
# Builds the asan preset with the libFuzzer targets and runs each target of
# fuzz/ for the given number of seconds (default 60). Fails when any target
# reports a crash, a hang, undefined behaviour, a leak or a broken
# invariant; the input that did it is kept in build/asan/fuzz/artifacts/.
#
#   tools/run-fuzzers.sh [seconds] [--merge]
#
# Each target starts from its hand-made seeds in fuzz/seeds/<name>/, its
# corpus in fuzz/corpus/<name>/ (where there are any) and from what earlier
# runs found in build/asan/fuzz/corpus/<name>/; new inputs go to the latter,
# so the source tree stays as it is. With --merge, each target's corpus in
# the source tree is then replaced by a smallest set of inputs from all of
# these that covers as much as they do (libFuzzer's -merge), ready to be
# committed; the corpus replay tests run it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/run-fuzzers.sh [seconds] [--merge]   (seconds: 1 or more)" >&2
  exit 2
}
seconds=60
merge=0
for arg in "$@"; do
  if [[ "$arg" == "--merge" ]]; then
    merge=1
  elif [[ "$arg" =~ ^[0-9]+$ ]] && (( arg >= 1 )); then
    seconds="$arg"
  else
    usage
  fi
done

cmake --preset asan -DBREL_BUILD_FUZZERS=ON >/dev/null
cmake --build build/asan

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

out=build/asan/fuzz
mkdir -p "$out/artifacts"
status=0
for source in fuzz/*.cpp; do
  name="$(basename "$source" .cpp)"
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  for dir in "fuzz/seeds/$name" "fuzz/corpus/$name"; do
    if [[ -d "$dir" ]]; then seeds+=("$dir"); fi
  done
  log="$out/fuzz_$name.log"
  echo "== fuzz_$name for ${seconds}s (log: $log)"
  if "$out/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/${name}-" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    echo "   ok: ${runs:-?} executions, ${rate:-?} per second"
    if (( merge )); then
      merged="$out/merged/$name"
      rm -rf "$merged" && mkdir -p "$merged" "fuzz/corpus/$name"
      "$out/fuzz_$name" -merge=1 -timeout=10 "$merged" "${seeds[@]}" \
          "$corpus" >"$out/merge_$name.log" 2>&1
      rm -rf "fuzz/corpus/$name" && mv "$merged" "fuzz/corpus/$name"
      echo "   merged: $(ls "fuzz/corpus/$name" | wc -l) inputs in fuzz/corpus/$name"
    fi
  else
    echo "   FAILED: see $log and $out/artifacts/" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
