#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over every source of the host
# layer (iface/) and the module (dorvani/) in a build's compile commands, and
# over the headers of both that those sources include. Fails when clang-tidy
# reports any warning or error, or fails to run on a source.
#
#   tools/run-clang-tidy.sh              the compile commands of build/dev
#                                        (cmake --workflow --preset dev)
#   tools/run-clang-tidy.sh --build DIR  those of another build
#   tools/run-clang-tidy.sh -j N         N clang-tidy processes at a time
#                                        (default: the machine's cores)
#   tools/run-clang-tidy.sh FILE...      only these sources
set -euo pipefail
cd "$(dirname "$0")/.."

build="build/dev"
jobs="$(nproc)"
only=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift ;;
    -j) jobs="$2"; shift ;;
    -*) echo "usage: tools/run-clang-tidy.sh [--build DIR] [-j N] [FILE...]" >&2; exit 2 ;;
    *) only+=("$(realpath "$1")") ;;
  esac
  shift
done

database="$build/compile_commands.json"
if [[ ! -f "$database" ]]; then
  echo "run-clang-tidy: no $database; build the dev preset first" >&2
  exit 2
fi

# Each source once, although the static and the shared library both compile
# the module's sources.
root="$PWD"
mapfile -t sources < <(python3 - "$database" "$root" <<'EOF'
import json, os, re, sys
database, root = sys.argv[1], sys.argv[2]
pattern = re.compile(re.escape(root) + r"/(iface|dorvani)/.*\.cpp$")
files = {os.path.normpath(os.path.join(entry["directory"], entry["file"]))
         for entry in json.load(open(database))}
print("\n".join(sorted(f for f in files if pattern.match(f))))
EOF
)
if [[ ${#only[@]} -gt 0 ]]; then
  selected=()
  for file in "${only[@]}"; do
    if printf '%s\n' "${sources[@]}" | grep -qxF "$file"; then
      selected+=("$file")
    else
      echo "run-clang-tidy: $file is not an iface/ or dorvani/ source of $database" >&2
      exit 2
    fi
  done
  sources=("${selected[@]}")
fi
if [[ ${#sources[@]} -eq 0 ]]; then
  echo "run-clang-tidy: no iface/ or dorvani/ source in $database" >&2
  exit 2
fi

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

# One log per source, so that parallel runs do not interleave their lines; a
# source whose run fails gets a mark beside its log.
export logs build
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" bash -c '
  log="$logs/$(printf "%s" "$1" | tr / _).log"
  if ! clang-tidy -p "$build" --quiet --warnings-as-errors="*" "$1" \
      >"$log" 2>&1; then
    touch "$log.failed"
  fi' run-clang-tidy

failed=0
for log in "$logs"/*.log; do
  if [[ -e "$log.failed" ]] || grep -qE '(warning|error):' "$log"; then
    grep -vE '^[0-9]+ warnings? generated\.$' "$log" || true
    failed=1
  fi
done

# A header's diagnostic comes once for each source that includes it.
count="$(cat "$logs"/*.log |
         { grep -E '^/.*:[0-9]+:[0-9]+: (warning|error):' || true; } |
         sort -u | wc -l)"
if [[ $failed -ne 0 ]]; then
  echo "run-clang-tidy: $count distinct diagnostics in ${#sources[@]} sources" >&2
  exit 1
fi
echo "run-clang-tidy: ${#sources[@]} sources clean"
