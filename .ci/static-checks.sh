#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) and cppcheck over src/, each from the
# compile database of a configured build. Any finding fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tidy
jobs=$(nproc)

# clang++ so that clang-tidy parses exactly the flags it was handed. Tests stay
# out: the checks cover the product's sources.
rm -rf "$build"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DMORBELT_WARNINGS_AS_ERRORS=ON \
    -DBUILD_TESTING=OFF

echo "== clang-tidy $(clang-tidy --version | sed -n 's/.*version \([0-9.]*\).*/\1/p')"
# One process per file: clang-tidy 14 carries analyzer state from one file to
# the next within one process and then reports phantom findings.
run-clang-tidy -p "$build" -j "$jobs" -quiet "$PWD/src/"

echo "== cppcheck $(cppcheck --version | sed 's/^Cppcheck //')"
mkdir -p "$build/cppcheck"
cppcheck --project="$build/compile_commands.json" \
    --error-exitcode=1 \
    --enable=warning,portability,performance \
    --inline-suppr \
    --cppcheck-build-dir="$build/cppcheck" \
    -j "$jobs" -q
echo "static checks clean"
