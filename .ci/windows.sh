#!/usr/bin/env bash
# Windows build: cross-compiles with mingw-w64 and runs the whole test suite
# under wine through CTest (the "windows" workflow preset), with SQLite built
# for Windows by scripts/build-windows-sqlite.sh and libpq by
# scripts/build-windows-libpq.sh (once per machine: each reuses its cached
# build). The suite's server tests record into a PostgreSQL server on this
# machine (the CTest fixture test_server), through the Windows libpq.dll.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/wine-env.sh

echo "== SQLite for Windows (scripts/build-windows-sqlite.sh)"
MORBELT_WINDOWS_SQLITE=$(scripts/build-windows-sqlite.sh)
export MORBELT_WINDOWS_SQLITE
echo "== libpq for Windows (scripts/build-windows-libpq.sh)"
MORBELT_WINDOWS_LIBPQ=$(scripts/build-windows-libpq.sh)
export MORBELT_WINDOWS_LIBPQ

build_dir="$PWD/build/windows"
mkdir -p "$build_dir"

# A prefix of this tree's own, made afresh in a fresh clone.
trap wine_stop EXIT
wine_start "$build_dir/wine-prefix"

echo "== Windows build (mingw-w64), tests under wine"
cmake --workflow --preset windows
