#!/usr/bin/env bash
# Builds everything and runs every test: installs what the build and the test
# suite use where it is missing (scripts/install-packages.sh, and the locale
# of scripts/install-locale.sh), then runs the
# default workflow (build/default). Where a package cannot be installed it says
# so and goes on; the tests that need it skip, and their names and reasons are
# listed at the end.
#
# With MORBELT_REQUIRE_TOOLS=1 (as in CI) a test whose tool is missing fails
# instead of skipping.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/install-packages.sh build server hex-tools json browser docs locale
scripts/install-locale.sh

started=$(mktemp)
trap 'rm -f "$started"' EXIT
status=0
cmake --workflow --preset default || status=$?

# The skipped tests with their reasons, from CTest's log of the run: the line
# after GoogleTest's "file:line: Skipped" is the reason.
log=build/default/Testing/Temporary/LastTest.log
if [ "$log" -nt "$started" ]; then
    skips=$(awk '
        /^[0-9]+\/[0-9]+ Testing: / { name = $3 }
        reason_next { print "  " name ": " $0; reason_next = 0 }
        /: Skipped$/ { reason_next = 1 }' "$log")
    if [ -n "$skips" ]; then
        echo "Skipped, and why:"
        echo "$skips"
    fi
fi
exit "$status"
