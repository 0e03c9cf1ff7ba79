#!/usr/bin/env bash
# Checks what an integrator gets from an installed package:
#   - every installed header compiles on its own (none pulls in a header that
#     was not installed, nor needs a class the shared library hides);
#   - the workbench is a host like any other: each of its sources compiles
#     with the installed headers and its own, and nothing else of the tree;
#   - every installed library carries a SONAME with the major version, and
#     every installed binary finds its libraries through a relative run path,
#     so the prefix still works after it has been moved;
#   - the JSON Schemas of the workbench's files are there, as the repository
#     keeps them for editors;
#   - the project configures with tests and benchmarks off on a machine that
#     has neither GoogleTest nor Google Benchmark.
#
#   tools/check-package.sh <install prefix> <scratch directory>
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$1"
scratch="$2"
rm -rf "$scratch" && mkdir -p "$scratch"

fail() { echo "check-package: $*" >&2; exit 1; }

# Headers: each one alone in a translation unit.
count=0
while IFS= read -r -d '' header; do
  printf '#include "%s"\n' "$(realpath "$header")" >"$scratch/header.cpp"
  g++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror \
      -I "$prefix/include" -I "$prefix/include/dorvani/brel" "$scratch/header.cpp" \
      || fail "installed header $header does not compile on its own"
  count=$((count + 1))
done < <(find "$prefix/include" -name '*.h' -print0)
[ "$count" -gt 0 ] || fail "no headers installed under $prefix/include"

# The workbench's sources, against the installed headers alone.
workbench_sources=(tools/workbench/*.cpp)
printf '%s\0' "${workbench_sources[@]}" |
  xargs -0 -P "$(nproc)" -I{} g++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror \
      -I "$prefix/include" -I "$prefix/include/dorvani/brel" -I tools/workbench {} \
  || fail "a workbench source needs a header that is not installed (or does not compile)"

# Libraries and programs.
libdir=$(dirname "$(find "$prefix" -name 'libbrel_server.so' | head -n 1)")
[ -d "$libdir" ] || fail "libbrel_server.so is not installed under $prefix"
for lib in "$libdir"/lib*.so; do
  soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [[ "$soname" == "$(basename "$lib")".[0-9]* ]] || fail "$lib has no versioned SONAME ($soname)"
done
for binary in "$libdir"/lib*.so "$prefix"/bin/*; do
  [ -f "$binary" ] || continue
  runpath=$(readelf -d "$binary" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  [[ "$runpath" == *'$ORIGIN'* ]] || fail "$binary has no relative run path ($runpath)"
  [[ "$runpath" != *"$PWD"* ]] || fail "$binary still points into the build tree ($runpath)"
done

# The schemas editors point at.
schemas=0
for schema in tools/workbench/schemas/*.schema.json; do
  installed="$prefix/share/brel/schemas/$(basename "$schema")"
  cmp -s "$schema" "$installed" || fail "$installed is missing or differs from $schema"
  schemas=$((schemas + 1))
done
[ "$schemas" -gt 0 ] || fail "no schemas in tools/workbench/schemas"

# A moved prefix still runs.
cp -a "$prefix" "$scratch/moved"
"$scratch/moved/bin/brel_host" >/dev/null || fail "brel_host does not run from a moved prefix"
status=0
"$scratch/moved/bin/brel_workbench" check >/dev/null || status=$?
[ "$status" -le 1 ] || fail "brel_workbench does not run from a moved prefix (exit $status)"

# Configuring without the test frameworks.
cmake -S . -B "$scratch/minimal" -G Ninja -DCMAKE_CXX_COMPILER=g++ \
      -DBREL_BUILD_TESTS=OFF -DBREL_BUILD_BENCHMARKS=OFF \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      >"$scratch/minimal.log" 2>&1 \
  || { tail -n 20 "$scratch/minimal.log"; fail "configuring without tests and benchmarks failed"; }

echo "check-package: $count headers, ${#workbench_sources[@]} workbench sources on them alone, $(ls "$libdir"/lib*.so | wc -l) libraries, $schemas schemas, moved prefix and minimal configuration fine"
