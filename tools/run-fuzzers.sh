#!/usr/bin/env bash
# Builds the fuzz preset (every library built for the fuzzer's coverage, the
# address and undefined-behaviour sanitizers) and runs each target of fuzz/,
# or the ones named, for the given number of seconds (default 60). Fails when
# any target reports a crash, a hang, undefined behaviour, a leak or a broken
# invariant; the input that did it is kept in build/fuzz/fuzz/artifacts/.
#
#   tools/run-fuzzers.sh [seconds] [--jobs N] [--merge] [--target NAME]...
#
# Each target starts from its hand-made seeds in fuzz/seeds/<name>/, its
# corpus in fuzz/corpus/<name>/ (where there are any) and from what earlier
# runs found in build/fuzz/fuzz/corpus/<name>/; new inputs go to the latter,
# so the source tree stays as it is. A dictionary fuzz/<name>.dict is used
# where there is one. --jobs N runs N fuzzing processes per target
# (libFuzzer's -fork=N) instead of one. With --merge, each target's corpus in
# the source tree is then replaced by a smallest set of inputs from all of
# these that covers as much as they do (libFuzzer's -merge), ready to be
# committed; the corpus replay tests run it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/run-fuzzers.sh [seconds] [--jobs N] [--merge] [--target NAME]..." >&2
  echo "       (seconds and N: 1 or more; NAME: a target of fuzz/, such as pipeline)" >&2
  exit 2
}
seconds=60
jobs=1
merge=0
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --merge) merge=1 ;;
    --jobs)
      [[ $# -ge 2 && "$2" =~ ^[0-9]+$ ]] && (( $2 >= 1 )) || usage
      jobs="$2"; shift ;;
    --target)
      [[ $# -ge 2 && -f "fuzz/$2.cpp" ]] || usage
      targets+=("$2"); shift ;;
    *)
      [[ "$1" =~ ^[0-9]+$ ]] && (( $1 >= 1 )) || usage
      seconds="$1" ;;
  esac
  shift
done
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

out=build/fuzz/fuzz
mkdir -p "$out/artifacts"
status=0
for name in "${targets[@]}"; do
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  for dir in "fuzz/seeds/$name" "fuzz/corpus/$name"; do
    if [[ -d "$dir" ]]; then seeds+=("$dir"); fi
  done
  options=(-timeout=10 -artifact_prefix="$out/artifacts/${name}-")
  if [[ -f "fuzz/$name.dict" ]]; then options+=(-dict="fuzz/$name.dict"); fi
  run=(-max_total_time="$seconds" -print_final_stats=1)
  # In fork mode libFuzzer counts hangs and running out of memory and goes
  # on; here they fail the run, as they do with one process.
  if (( jobs > 1 )); then
    run+=(-fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0)
  fi
  log="$out/fuzz_$name.log"
  echo "== fuzz_$name for ${seconds}s, $jobs process(es) (log: $log)"
  if "$out/fuzz_$name" "${run[@]}" "${options[@]}" "$corpus" "${seeds[@]}" \
      >"$log" 2>&1; then
    last="$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)"
    echo "   ok: ${last:-?}"
    if (( merge )); then
      merged="$out/merged/$name"
      rm -rf "$merged" && mkdir -p "$merged"
      "$out/fuzz_$name" -merge=1 "${options[@]}" "$merged" "${seeds[@]}" \
          "$corpus" >"$out/merge_$name.log" 2>&1
      rm -rf "fuzz/corpus/$name" && mv "$merged" "fuzz/corpus/$name"
      echo "   merged: $(find "fuzz/corpus/$name" -type f | wc -l) inputs in fuzz/corpus/$name"
    fi
  else
    echo "   FAILED: see $log and $out/artifacts/" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit "$status"
