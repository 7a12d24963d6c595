#!/usr/bin/env bash
# The builds users and packagers make: plain `cmake -S . -B DIR` with a build
# type and no preset, in the default generator. Release, Debug and
# RelWithDebInfo with g++, Release with clang++; each builds and passes the
# whole suite. Warnings are made errors here, as in every preset, so that CI
# still sees them (a plain configure leaves them warnings).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=2
builds=(
    "gcc g++ Release"
    "gcc g++ Debug"
    "gcc g++ RelWithDebInfo"
    "clang clang++ Release"
)
for build in "${builds[@]}"; do
    read -r name compiler type <<<"$build"
    dir=build/plain-$name-$type
    echo "== $compiler, CMAKE_BUILD_TYPE=$type ($dir)"
    # A fresh tree: a cache from an earlier configure would hide its flags.
    rm -rf "$dir"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$compiler" \
        -DMORBELT_WARNINGS_AS_ERRORS=ON
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j 4 --no-tests=error
done
echo "plain builds: ${#builds[@]} built and passed"
