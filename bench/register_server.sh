#!/usr/bin/env bash
# Times morbelt-batch recording a durable lot into the register on a
# PostgreSQL server on 127.0.0.1, side by side with the same lot recorded into
# a register file and with --no-history. Every timed run converts a fresh copy
# of the lot into a register made anew (a new file, a new database on the
# server), so that each run records the same records.
#
# The server is one of scripts/test-postgres.sh (initdb into a temporary
# folder, scram-sha-256, a free port), stopped at the end; it needs the
# [server] packages of scripts/debian-packages.txt.
#
# Usage: bench/register_server.sh [SCRATCH]
#   SCRATCH: a folder on the file system to measure (default: $TMPDIR or /tmp).
# Environment: UNITS (units of the lot, default 2000), RUNS (timed runs of each
# kind, default 3), PYTHON (default python3).
set -euo pipefail
scratch_parent=${1:-${TMPDIR:-/tmp}}
[ -d "$scratch_parent" ] || { echo "no folder $scratch_parent" >&2; exit 2; }
scratch_parent=$(cd "$scratch_parent" && pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench
units=${UNITS:-2000}
runs=${RUNS:-3}
python=${PYTHON:-python3}

source "$root/bench/common.sh"
"$root/scripts/install-packages.sh" --require server
build_release morbelt-batch morbelt-history
batch=$build/src/batch_command/morbelt-batch
history=$build/src/history/morbelt-history

scratch=$(mktemp -d "$scratch_parent/morbelt-register-bench.XXXXXX")
server=$scratch/server
cleanup() {
    bash "$root/scripts/test-postgres.sh" stop "$server" || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# The server's folder lives under /tmp (its own), whatever SCRATCH is.
bash "$root/scripts/test-postgres.sh" start "$server" "$history"
[ -f "$server/server.env" ] || { echo "no server: $(cat "$server/unavailable")" >&2; exit 1; }
admin=$(sed -n 's/^admin=//p' "$server/server.env")
bindir=$(sed -n 's/^bindir=//p' "$server/server.env")
export PGPASSFILE=$server/pgpass

"$python" "$root/bench/make_lot.py" --no-broken "$units" "$scratch/template" >/dev/null
echo "== $units units on $(df -T "$scratch" | awk 'NR == 2 { print $2 }') ($scratch), $runs runs each"

# run KIND N: one timed batch of a fresh copy of the lot; prints its seconds.
run() {
    local kind=$1 n=$2 lot=$scratch/lot-$1-$2 location start end
    rm -rf "$lot"
    cp -r "$scratch/template" "$lot"
    case $kind in
    none) location=(--no-history) ;;
    file) location=(--history "$scratch/history-$n.db") ;;
    server)
        "$bindir/psql" -X -q "$admin" -c "CREATE DATABASE bench_$n" >/dev/null
        "$history" --history "$admin dbname=bench_$n" init-server >/dev/null
        location=(--history "$admin dbname=bench_$n")
        ;;
    esac
    sync
    start=$(date +%s.%N)
    "$batch" "${location[@]}" --quiet --lot "L$n" "$lot" >"$scratch/out-$kind-$n.txt"
    end=$(date +%s.%N)
    grep -q "^$units units: $units converted" "$scratch/out-$kind-$n.txt" ||
        { cat "$scratch/out-$kind-$n.txt" >&2; exit 1; }
    rm -rf "$lot"
    echo "$end - $start" | bc -l
}

declare -A medians
for kind in none file server; do
    times=()
    for n in $(seq 1 "$runs"); do
        times+=("$(run "$kind" "$n")")
    done
    medians[$kind]=$(printf '%s\n' "${times[@]}" | median)
    printf '%-8s runs: %s s; median %.3f s\n' "$kind" "${times[*]}" "${medians[$kind]}"
done

echo
printf '%-30s %10s %10s\n' "" "median s" "vs none"
for kind in none file server; do
    printf '%-30s %10.3f %+9.1f%%\n' "$kind" "${medians[$kind]}" \
        "$(echo "(${medians[$kind]} / ${medians[none]} - 1) * 100" | bc -l)"
done
printf '%-30s %+9.1f%%\n' "server vs file" \
    "$(echo "(${medians[server]} / ${medians[file]} - 1) * 100" | bc -l)"
