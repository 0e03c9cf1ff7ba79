#!/usr/bin/env bash
# Runs every benchmark program and prints the table of the figures against
# their targets (PERFORMANCE.md).
#
#   tools/bench.sh              the release preset, five repetitions each,
#                               medians; results in build/release/bench-results
#   tools/bench.sh --smoke      a short run of every program on an existing
#                               build (--build, default build/dev): fails when
#                               a program or a benchmark fails, never on
#                               timings; the programs with a smoke mode of
#                               their own (--smoke) run their smallest inputs
#                               only
#   tools/bench.sh --build DIR  the build to take the programs from (the
#                               release preset is configured and built only
#                               when DIR is build/release)
#   tools/bench.sh --filter RE  only the benchmarks matching RE
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
build=""
filter=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --smoke) smoke=1 ;;
    --build) build="$2"; shift ;;
    --filter) filter="$2"; shift ;;
    *) echo "usage: tools/bench.sh [--smoke] [--build DIR] [--filter RE]" >&2; exit 2 ;;
  esac
  shift
done
if [[ -z "$build" ]]; then
  if [[ $smoke -eq 1 ]]; then build=build/dev; else build=build/release; fi
fi

# The table reads the first; the others' figures are PERFORMANCE.md's own
# (bench_resolver_symbols' BM_Resolve is no resolution of the session).
tabled=(detection_queries resolution_flow vocabulary_lookups catalog_check
        catalog_resolve open_values workbench_scale resolver_optimiser)
untabled=(resolver_symbols registration_load)
programs=("${tabled[@]}" "${untabled[@]}")
# Programs with a smoke mode of their own: they make large inputs (rule sets
# of 20,000 rules, 80,000 trays, 100,000 sessions) or ask Z3 for minutes.
smoked=" workbench_scale resolver_optimiser resolver_symbols registration_load "
if [[ "$build" == build/release ]]; then
  tools/install-packages.sh
  cmake --preset release >/dev/null
  cmake --build build/release --target bench_table \
    "${programs[@]/#/bench_}"
fi

out="$build/bench-results"
rm -rf "$out" && mkdir -p "$out"
args=(--benchmark_format=console)
if [[ $smoke -eq 1 ]]; then
  args+=(--benchmark_min_time=0.001)
else
  args+=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
fi
[[ -n "$filter" ]] && args+=("--benchmark_filter=$filter")

results=()
for name in "${programs[@]}"; do
  program="$build/bench/bench_$name"
  own=()
  if [[ $smoke -eq 1 && $smoked == *" $name "* ]]; then
    own=(--smoke)
  fi
  run=("${args[@]}")
  if [[ $smoke -eq 0 && $name == resolver_optimiser ]]; then
    # One run: its figures are quantiles over some 300 problems already,
    # and Z3 takes minutes of each run.
    run=(--benchmark_format=console)
    [[ -n "$filter" ]] && run+=("--benchmark_filter=$filter")
  fi
  if [[ ! -x "$program" && $name == resolver_optimiser ]]; then
    echo "== bench_$name: not built (no Z3), its figures are missing" >&2
    continue
  fi
  echo "== bench_$name" >&2
  if ! "$program" "${own[@]}" "${run[@]}" --benchmark_out="$out/$name.json" \
      --benchmark_out_format=json >"$out/$name.txt" 2>&1; then
    tail -n 30 "$out/$name.txt" >&2
    echo "bench_$name failed" >&2
    exit 1
  fi
  # A filter that matches none of a program's benchmarks leaves no output.
  if [[ " ${tabled[*]} " == *" $name "* && -s "$out/$name.json" ]]; then
    results+=("$out/$name.json")
  fi
done

if [[ -n "$filter" ]]; then
  "$build/tools/bench_table/bench_table" "${results[@]}" || true
else
  "$build/tools/bench_table/bench_table" "${results[@]}"
fi
