#!/usr/bin/env bash
# Builds morbelt and converts the bundled example in a scratch copy, so the
# source tree stays clean; prints where NAME.HEX and NAME.LOG are. Where cmake,
# ninja or a C++ compiler is missing it first installs the build packages
# (scripts/install-packages.sh build). Only the program is built, with the
# default preset's flags in a tree of its own (build/example) and the tests
# off, so that GoogleTest is not needed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
for command in cmake ninja c++; do
    if ! command -v "$command" >/dev/null 2>&1; then
        scripts/install-packages.sh build >&2
        break
    fi
done
cmake --preset default -B build/example -DBUILD_TESTING=OFF >/dev/null
cmake --build build/example --target morbelt >/dev/null
scratch="$(mktemp -d "${TMPDIR:-/tmp}/morbelt-example.XXXXXX")"
cp "$root/examples/PT4471.CRF" "$root/examples/PT4471.CRT" "$scratch/"
status=0
(cd "$scratch" && "$root/build/example/src/driver/morbelt" PT4471 </dev/null) || status=$?
echo
echo "exit status: $status"
echo "HEX file:    $scratch/PT4471.HEX"
echo "run log:     $scratch/PT4471.LOG"
exit "$status"
