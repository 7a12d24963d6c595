#!/usr/bin/env bash
# The register on a PostgreSQL server on 127.0.0.1, in two parts (PARTS):
#
# record: times morbelt-batch recording a durable lot into the server's
#   register, side by side with the same lot recorded into a register file and
#   with --no-history. The kinds take turns run by run, so that load from
#   other work on the machine falls on all of them alike; every timed run
#   converts a fresh copy of the lot into a register made anew (a new file, a
#   new database on the server), so that each run records the same records.
#   The goal: the server costs at most 15 % of the --no-history lot's time.
# query: makes a server register of RECORDS unit records with
#   bench/make_register.cpp (through the register's own functions, as a
#   batch records them) and times `morbelt-history serial S` on it as a
#   whole process with bench/register_query.sh, connecting as a station's
#   role; the goal is under 50 ms.
#
# The server is one of scripts/test-postgres.sh (initdb into a temporary
# folder as an ordinary user, scram-sha-256, a free port, the passwords in a
# password file), stopped at the end; it needs the [server] packages of
# scripts/debian-packages.txt. Every figure is printed with the machine's
# load (uptime); nothing is asked on the terminal.
#
# Usage: bench/register_server.sh [SCRATCH]
#   SCRATCH: a folder on the file system to measure (default: $TMPDIR or /tmp).
# Environment: PARTS (default "record query"), UNITS (units of the lot,
# default 2000), RUNS (timed runs of each kind, default 5), RECORDS (unit
# records of the queried register, default 100000), ROUNDS and QUERY_RUNS
# (register_query.sh's ROUNDS and RUNS, default 7 and 20), PYTHON (default
# python3).
set -euo pipefail
scratch_parent=${1:-${TMPDIR:-/tmp}}
[ -d "$scratch_parent" ] || { echo "no folder $scratch_parent" >&2; exit 2; }
scratch_parent=$(cd "$scratch_parent" && pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench
parts=${PARTS:-record query}
units=${UNITS:-2000}
runs=${RUNS:-5}
records=${RECORDS:-100000}
python=${PYTHON:-python3}

source "$root/bench/common.sh"
"$root/scripts/install-packages.sh" --require server
build_release morbelt-batch morbelt-history morbelt_make_register
batch=$build/src/batch_command/morbelt-batch
history=$build/src/history/morbelt-history
make_register=$build/bench/morbelt_make_register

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
station=$(sed -n 's/^station=//p' "$server/server.env")
bindir=$(sed -n 's/^bindir=//p' "$server/server.env")
export PGPASSFILE=$server/pgpass

# new_database NAME: a database with a register made by init-server, which a
# station's role records into.
new_database() {
    "$bindir/psql" -X -q "$admin" -c "CREATE DATABASE $1" >/dev/null
    "$history" --history "$admin dbname=$1" init-server >/dev/null
}

# run KIND N: one timed batch of a fresh copy of the lot; prints its seconds.
run() {
    local kind=$1 n=$2 lot=$scratch/lot-$1-$2 location start end
    rm -rf "$lot"
    cp -r "$scratch/template" "$lot"
    case $kind in
    none) location=(--no-history) ;;
    file) location=(--history "$scratch/history-$n.db") ;;
    server)
        new_database "bench_$n"
        location=(--history "$station dbname=bench_$n")
        ;;
    esac
    sync
    start=$(date +%s.%N)
    "$batch" "${location[@]}" --quiet --lot "L$n" "$lot" >"$scratch/out-$kind-$n.txt"
    end=$(date +%s.%N)
    grep -q "^$units units: $units converted" "$scratch/out-$kind-$n.txt" ||
        { cat "$scratch/out-$kind-$n.txt" >&2; exit 1; }
    rm -rf "$lot"
    printf '%.3f\n' "$(echo "$end - $start" | bc -l)"
}

record_part() {
    "$python" "$root/bench/make_lot.py" --no-broken "$units" "$scratch/template" >/dev/null
    local fs
    fs=$(df -T "$scratch" | awk 'NR == 2 { print $2 }')
    echo "== recording: a durable lot of $units units on $fs ($scratch), $runs runs of each kind in turn"
    echo "uptime at the start: $(uptime)"
    declare -A times medians
    local n kind t line
    for n in $(seq 1 "$runs"); do
        line="run $n:"
        for kind in none file server; do
            t=$(run "$kind" "$n")
            times[$kind]+="$t "
            line+=" $kind $t s"
        done
        echo "$line; load $(cut -d' ' -f1-3 /proc/loadavg)"
    done
    echo "uptime at the end: $(uptime)"
    for kind in none file server; do
        medians[$kind]=$(printf '%s\n' ${times[$kind]} | median)
        printf '%-8s runs: %s s; median %.3f s\n' "$kind" "${times[$kind]% }" "${medians[$kind]}"
    done
    echo
    printf '%-30s %10s %10s\n' "" "median s" "vs none"
    for kind in none file server; do
        printf '%-30s %10.3f %+9.1f%%\n' "$kind" "${medians[$kind]}" \
            "$(echo "(${medians[$kind]} / ${medians[none]} - 1) * 100" | bc -l)"
    done
    printf '%-30s %+9.1f%%\n' "server vs file" \
        "$(echo "(${medians[server]} / ${medians[file]} - 1) * 100" | bc -l)"
    local cost
    cost=$(echo "(${medians[server]} / ${medians[none]} - 1) * 100" | bc -l)
    if awk -v c="$cost" 'BEGIN { exit !(c <= 15) }'; then
        printf 'goal met: recording into the server costs %.1f %% (at most 15 %%)\n' "$cost"
    else
        printf 'goal missed: recording into the server costs %.1f %% (more than 15 %%)\n' "$cost"
    fi
}

query_part() {
    new_database bench_query
    echo "== making a server register of $records unit records"
    echo "uptime: $(uptime)"
    local made_in
    made_in=$( { /usr/bin/time -f %e "$make_register" "$admin dbname=bench_query" "$records"; } 2>&1 )
    echo "made in $made_in s"
    # As the server's autovacuum does soon after a register has grown.
    "$bindir/psql" -X -q "$admin dbname=bench_query" -c "VACUUM ANALYZE" >/dev/null
    PSQL=$bindir/psql GOAL_MS=50 RECORDS=$records ROUNDS=${ROUNDS:-7} RUNS=${QUERY_RUNS:-20} \
        bash "$root/bench/register_query.sh" "$station dbname=bench_query"
}

for part in $parts; do
    case $part in
    record) record_part ;;
    query) query_part ;;
    *) echo "PARTS: unknown part $part (record, query)" >&2; exit 2 ;;
    esac
    echo
done
