#!/usr/bin/env bash
# Builds the asan preset with the libFuzzer targets and runs each target of
# fuzz/ for the given number of seconds (default 60). Fails when any target
# reports a crash, a hang, undefined behaviour, a leak or a broken
# invariant; the input that did it is kept in build/asan/fuzz/artifacts/.
#
#   tools/run-fuzzers.sh [seconds]
#
# Each target starts from its seeds in fuzz/corpus/<name>/ (when there are
# any) and from what earlier runs found in build/asan/fuzz/corpus/<name>/;
# new inputs go to the latter, so the seeds in the source tree stay as they
# are.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
  echo "usage: tools/run-fuzzers.sh [seconds]   (a whole number, 1 or more)" >&2
  exit 2
fi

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
  if [[ -d "fuzz/corpus/$name" ]]; then seeds=("fuzz/corpus/$name"); fi
  log="$out/fuzz_$name.log"
  echo "== fuzz_$name for ${seconds}s (log: $log)"
  if "$out/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/${name}-" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
    echo "   ok: ${runs:-?} executions, ${rate:-?} per second"
  else
    echo "   FAILED: see $log and $out/artifacts/" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
