#!/usr/bin/env bash
# The builds users and packagers make: plain `cmake -S . -B DIR` with a build
# type and no preset, in the default generator. g++ Release and Debug, clang++
# Release; each builds everything, tests included. The suite runs once per
# compiler, in its Release build, the flags the packages ship with. Of the
# builds left without a run, g++ RelWithDebInfo has the default preset's
# compiler and flags (its suite is the test command's), and g++ Debug's
# unoptimized, assertion-checked code runs the suite in the sanitizer build.
# Warnings are made errors here, as in every preset, so that CI still sees them
# (a plain configure leaves them warnings).
#
# The g++ Release build also builds the benchmarks, which have the same
# compiler and flags; they are measured by hand (bench/measure.sh), never here.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
# name compiler type suite(yes/no) extra options
builds=(
    "gcc g++ Release yes -DMORBELT_BUILD_BENCHMARKS=ON"
    "gcc g++ Debug no"
    "clang clang++ Release yes"
)
for build in "${builds[@]}"; do
    read -r name compiler type suite extra <<<"$build"
    dir=build/plain-$name-$type
    echo "== $compiler, CMAKE_BUILD_TYPE=$type ($dir)"
    start=$SECONDS
    # A fresh tree: a cache from an earlier configure would hide its flags.
    rm -rf "$dir"
    # shellcheck disable=SC2086 # extra holds whole options
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$compiler" \
        -DMORBELT_WARNINGS_AS_ERRORS=ON $extra
    cmake --build "$dir" -j "$jobs"
    if [ "$suite" = yes ]; then
        ctest --test-dir "$dir" --output-on-failure -j 4 --no-tests=error
    fi
    echo "== $compiler $type: $((SECONDS - start)) s"
done
echo "plain builds: ${#builds[@]} built, the suite passed in the Release builds"
