#!/usr/bin/env bash
# Windows build: cross-compiles with mingw-w64 and runs the whole test suite
# under wine through CTest (the "windows" workflow preset).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/wine-env.sh

build_dir="$PWD/build/windows"
mkdir -p "$build_dir"

# A prefix of this tree's own, made afresh in a fresh clone.
trap wine_stop EXIT
wine_start "$build_dir/wine-prefix"

echo "== Windows build (mingw-w64), tests under wine"
cmake --workflow --preset windows
