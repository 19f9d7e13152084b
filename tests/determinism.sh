#!/usr/bin/env bash
# Builds intro and burn with one compiler and optimisation level in a build folder of its own and
# holds both programs' framehash output against the golden files.
# Usage: determinism.sh SOURCE_DIR BUILD_DIR C_COMPILER CXX_COMPILER "FLAGS"
set -euo pipefail
source=$1 build=$2 c_compiler=$3 cxx_compiler=$4 flags=$5
here=$(dirname "$0")
mkdir -p "$build"

cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" \
  -DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc)" --target intro burn >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log" >&2; exit 1; }
for program in intro burn; do
  "$here/expect_golden_output.sh" "$source/tests/golden/$program.framehash" "$build/$program" --framehash
done
echo "$cxx_compiler $flags: intro and burn match the golden framehash files"
