#!/usr/bin/env bash
# Measures the lot report of a lot whose every unit is flagged: the page's
# size and the batch's peak memory, for two lot sizes, and from them what
# each further unit adds. A tolerance far below the example's figures makes
# every unit inaccurate, so that each one would have an error map; the report
# draws only the first few and lists the rest compactly.
# Builds the Release tree in build/bench, generates each lot with
# bench/make_lot.py (no broken units) and runs morbelt-batch --report once on
# a fresh copy of it. Runs without any input from the terminal.
#
# Usage: bench/report_size.sh [SCRATCH]
#   SCRATCH: a folder for the lots (default: $TMPDIR or /tmp); the lots go
#   into a new folder inside it, removed at the end.
# Environment: MORBELT_LOT_SIZES (two lot sizes, default "500 2000"),
# PYTHON (default python3).
set -euo pipefail
scratch_parent=${1:-${TMPDIR:-/tmp}}
[ -d "$scratch_parent" ] || { echo "no folder $scratch_parent" >&2; exit 2; }
scratch_parent=$(cd "$scratch_parent" && pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench
read -r small large <<<"${MORBELT_LOT_SIZES:-500 2000}"
python=${PYTHON:-python3}
for n in "$small" "$large"; do
    case $n in
    '' | *[!0-9]*) echo "MORBELT_LOT_SIZES: give two numbers of units, not '$n'" >&2; exit 2 ;;
    esac
done
[ "$large" -gt "$small" ] || { echo "MORBELT_LOT_SIZES: the second size must be larger" >&2; exit 2; }

source "$root/bench/common.sh"
build_release morbelt-batch
batch=$build/src/batch_command/morbelt-batch
[ -x "$batch" ] || { echo "missing $batch" >&2; exit 1; }

scratch=$(mktemp -d "$scratch_parent/morbelt-report-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
fail() { echo "report_size.sh: $*" >&2; exit 1; }

: >"$scratch/figures.txt"
for n in "$small" "$large"; do
    echo "== lot of $n units, every one flagged"
    "$python" "$root/bench/make_lot.py" --no-broken "$n" "lot-$n"
    status=0
    /usr/bin/time -q -f '%M' -o "$scratch/memory.txt" "$batch" --quiet --tolerance-p 1e-9 \
        --tolerance-t 1e-9 --report "lot-$n.html" "lot-$n" >"$scratch/console.txt" || status=$?
    [ "$status" -eq 1 ] || fail "morbelt-batch ended with status $status, not 1"
    summary=$(tail -n 1 "$scratch/console.txt")
    want="$n units: 0 converted, $n failed ($n inaccurate), 0 skipped"
    [ "$summary" = "$want" ] || fail "morbelt-batch said '$summary', not '$want'"
    grep -q "$n of $n units must not be programmed." "lot-$n.html" ||
        fail "the report of the lot of $n does not give its verdict"
    echo "$n $(wc -c <"lot-$n.html") $(tail -n 1 "$scratch/memory.txt")" >>"$scratch/figures.txt"
    rm -rf "lot-$n" "lot-$n.html"
done

echo
echo "Host: $(nproc) cores; lots in $scratch_parent"
printf '%-8s %16s %18s\n' "Units" "Page, bytes" "Peak memory, KB"
awk '{ printf "%-8d %16d %18d\n", $1, $2, $3 }' "$scratch/figures.txt"
awk 'NR == 1 { n1 = $1; p1 = $2; m1 = $3 }
     NR == 2 { units = $1 - n1
               printf "Each further flagged unit: %.0f bytes of page (goal at most about 2048), ", \
                   ($2 - p1) / units
               printf "%.1f KB of memory\n", ($3 - m1) / units }' "$scratch/figures.txt"
