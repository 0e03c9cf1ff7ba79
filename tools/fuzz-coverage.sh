#!/usr/bin/env bash
# How much of the module and of the reference catalog the fuzz targets'
# stored inputs reach: builds the corpus replay programs with clang's
# source-based coverage (the coverage preset), replays each target of fuzz/
# over its corpus and seeds, and prints the lines reached in dorvani/ (the
# module) and in iface/brel/ (the reference catalog, any depth below it), for
# all targets together and for each alone, then the functions there with the
# most lines left unreached.
#
#   tools/fuzz-coverage.sh [--corpus ROOT] [--functions N]
#
# ROOT holds one directory of inputs per target, ROOT/<name>/ (default
# fuzz/corpus, the committed corpus), so that a corpus can be measured before
# it is committed; fuzz/seeds/<name>/ is always replayed too. N functions are
# listed (default 15). Needs llvm-profdata-14 and llvm-cov-14 (package
# llvm-14, which clang brings).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/fuzz-coverage.sh [--corpus ROOT] [--functions N]" >&2
  exit 2
}
root=fuzz/corpus
functions=15
while [[ $# -gt 0 ]]; do
  case "$1" in
    --corpus) [[ $# -ge 2 && -d "$2" ]] || usage; root="$2"; shift ;;
    --functions) [[ $# -ge 2 && "$2" =~ ^[0-9]+$ ]] || usage; functions="$2"; shift ;;
    *) usage ;;
  esac
  shift
done
profdata=llvm-profdata-14
cov=llvm-cov-14
for tool in "$profdata" "$cov"; do
  command -v "$tool" >/dev/null || { echo "fuzz-coverage: $tool not found (apt-get install llvm-14)" >&2; exit 2; }
done

cmake --preset coverage >/dev/null
cmake --build --preset coverage >/dev/null

build=build/coverage
profiles="$build/fuzz-profiles"
rm -rf "$profiles" && mkdir -p "$profiles"
# The host libraries are shared: each carries its own counters.
libraries=()
while IFS= read -r -d '' library; do
  libraries+=(-object "$library")
done < <(find "$build/iface" -name 'lib*.so' -print0 | sort -z)
groups=(dorvani iface/brel)
names=()
for source in fuzz/*.cpp; do names+=("$(basename "$source" .cpp)"); done

# Lines (covered total) of `group` under the profile $1 for the programs
# $2...; an inline function a library never uses is recorded there as
# unused, which llvm-cov warns of while it counts the copy that was used.
lines() {
  local data="$1" group="$2"
  shift 2
  "$cov" report -instr-profile="$data" "$@" "${libraries[@]}" "$group" \
      2> >(grep -v 'functions have mismatched data' >&2) |
    awk '$1 == "TOTAL" { print $8 - $9, $8 }'
}
percent() { awk -v c="$1" -v t="$2" 'BEGIN { printf "%.1f%%", t ? 100 * c / t : 0 }'; }

programs=()
for name in "${names[@]}"; do
  inputs=()
  for dir in "$root/$name" "fuzz/seeds/$name"; do
    if [[ -d "$dir" ]]; then inputs+=("$dir"); fi
  done
  if [[ ${#inputs[@]} -eq 0 ]]; then
    echo "fuzz-coverage: no inputs for $name" >&2
    exit 1
  fi
  LLVM_PROFILE_FILE="$profiles/$name-%m-%p.profraw" \
    "$build/tests/replay_$name" "${inputs[@]}" >/dev/null
  "$profdata" merge -sparse "$profiles/$name"-*.profraw -o "$profiles/$name.profdata"
  programs+=(-object "$build/tests/replay_$name")
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
programs=("${programs[@]:1}")  # the first program is named without -object

printf '%-22s %-26s %-26s\n' "inputs of" "module (dorvani/)" "reference catalog (iface/brel/)"
row() {
  local label="$1" data="$2"
  shift 2
  local cells=()
  for group in "${groups[@]}"; do
    read -r covered total < <(lines "$data" "$group" "$@")
    cells+=("$covered/$total lines $(percent "$covered" "$total")")
  done
  printf '%-22s %-26s %-26s\n' "$label" "${cells[@]}"
}
row "all targets" "$profiles/all.profdata" "${programs[@]}"
for name in "${names[@]}"; do
  row "fuzz_$name" "$profiles/$name.profdata" "$build/tests/replay_$name"
done

if (( functions > 0 )); then
  echo
  echo "functions with the most lines unreached (unreached/lines, file):"
  "$cov" report -show-functions -Xdemangler=llvm-cxxfilt-14 \
      -instr-profile="$profiles/all.profdata" "${programs[@]}" \
      "${libraries[@]}" "${groups[@]}" 2> >(grep -v 'functions have mismatched data' >&2) |
    awk -v top="$PWD/" '
      /^File / { file = $2; gsub(/[\x27:]/, "", file); sub(top, "", file); next }
      $1 != "TOTAL" && NF > 9 && $(NF - 5) ~ /^[0-9]+$/ && $(NF - 4) ~ /^[0-9]+$/ && $(NF - 4) > 0 {
        name = $1
        for (i = 2; i <= NF - 9; ++i) name = name " " $i
        sub(/^[^ :]+\.cpp:/, "", name)
        printf "%d\t%d\t%s\t%s\n", $(NF - 4), $(NF - 5), name, file
      }' |
    sort -t$'\t' -k1,1nr -k3,3 |
    awk -F'\t' -v n="$functions" 'NR <= n { printf "  %4d/%-4d %s  (%s)\n", $1, $2, $3, $4 }'
fi
