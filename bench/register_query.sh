#!/usr/bin/env bash
# Times `morbelt-history serial S` as a whole process (start, open, query,
# print, exit) on a register of 100,000 unit records; the goal is under 20 ms
# for a register file, under 50 ms for one on a server (GOAL_MS). Builds a
# Release tree with the benchmarks in build/bench. Where the register named
# is a file that does not exist yet, makes it with bench/make_register.cpp,
# which records through the register's own functions (chained and judged as a
# batch's records are: lots of 1000 units, every serial converted twice), and
# keeps it for the next run; a register on a server is made beforehand
# (bench/register_server.sh does). Then, side by side in one go with
# morbelt_start_time, an empty program built alike (the floor of process
# start-up) and the query of serials at the start, the middle and the end of
# the register; each figure is the median over ROUNDS rounds of the mean of
# RUNS runs. Checks each query's answer first. Prints the machine's core count,
# its load and where the register is with the figures.
#
# Usage: bench/register_query.sh [REGISTER]
#   REGISTER: the register to query, as morbelt-history's --history takes it
#   (default: $TMPDIR or /tmp, morbelt-register-bench-100000.db), made there
#   when it is a file that does not exist.
# Environment: RECORDS (unit records of the register, default 100000),
# ROUNDS (default 7), RUNS (runs per round, default 50), GOAL_MS (default 20
# for a file, 50 for a server).
set -euo pipefail
records=${RECORDS:-100000}
rounds=${ROUNDS:-7}
runs=${RUNS:-50}
register=${1:-${TMPDIR:-/tmp}/morbelt-register-bench-$records.db}
# A server's location as morbelt-history tells one from a file (a URI, or a
# key-value string: a lower-case keyword and '=').
server=false
if [[ $register =~ ^postgres(ql)?:// || $register =~ ^\ *[a-z_]+\ *= ]]; then
    server=true
fi
case $register in
/*) ;;
*) $server || register=$(pwd)/$register ;;
esac
goal=${GOAL_MS:-$($server && echo 50 || echo 20)}
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench

source "$root/bench/common.sh"
build_release morbelt-history morbelt_make_register morbelt_trivial morbelt_start_time

history=$build/src/history/morbelt-history
make_register=$build/bench/morbelt_make_register
trivial=$build/bench/morbelt_trivial
start_time=$build/bench/morbelt_start_time
for program in "$history" "$make_register" "$trivial" "$start_time"; do
    [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done

if ! $server && [ ! -e "$register" ]; then
    echo "== making a register of $records unit records: $register"
    made_in=$( { /usr/bin/time -f %e "$make_register" "$register.part" "$records"; } 2>&1 )
    mv "$register.part" "$register"
    echo "made in $made_in s"
fi

# Serials of the first, a middle and the last lot (the maker's numbering:
# serial n is converted twice, as unit n - 1 and n - 1 + RECORDS / 2).
serial_of() { printf '%06X' "$1"; }
first=$(serial_of 1)
middle=$(serial_of $(( (records + 1) / 4 )))
last=$(serial_of $(( (records + 1) / 2 )))
echo "== checking the answers (serials $first, $middle, $last)"
for serial in "$first" "$middle" "$last"; do
    answer=$("$history" --history "$register" serial "$serial")
    count=$(printf '%s\n' "$answer" | grep -c "serial $serial")
    if [ "$count" -ne 2 ] || ! printf '%s\n' "$answer" | grep -q "; current image"; then
        echo "unexpected answer for serial $serial:" >&2
        printf '%s\n' "$answer" >&2
        exit 1
    fi
done
units=$("$history" --history "$register" runs | awk '{ for (i = 1; i < NF; i++) if ($(i + 1) ~ /^unit/) s += $i } END { print s + 0 }')
printf 'register: %s, %s unit records\n' "$register" "$units"
[ "$units" -eq "$records" ] || { echo "the register holds $units unit records, not $records" >&2; exit 1; }

# On a server, a floor of its own beside the empty program's: psql connecting
# alike (the same password file and authentication) for one SELECT 1.
floor=()
psql=${PSQL:-$(command -v psql || true)}
if $server && [ -n "$psql" ]; then
    floor=(-- "$psql" -X -q "$register" -c "SELECT 1")
fi
echo "== empty program and three queries, side by side ($rounds rounds of $runs runs)"
out=$build/register_query.txt
"$start_time" "$rounds" "$runs" "$trivial" \
    -- "$history" --history "$register" serial "$first" \
    -- "$history" --history "$register" serial "$middle" \
    -- "$history" --history "$register" serial "$last" "${floor[@]}" >"$out"
cat "$out"
field() { awk -v n="$1" -v name="$2" '
    $1 == "program" && $2 == n { for (i = 3; i < NF; i++) if ($i == name) { print $(i + 1); exit } }
' "$out"; }

cores=$(nproc)
if $server; then
    where="on a server"
else
    where="on $(findmnt -no FSTYPE -T "$register" 2>/dev/null || stat -f -c %T "$register")"
fi
# Other work on the machine shows in every figure, the empty program's too.
load=$(cut -d' ' -f1-3 /proc/loadavg)
echo
echo "== morbelt-history serial S, whole process ($cores cores, load $load, register $where)"
echo "uptime: $(uptime)"
printf '%-28s %12s %12s %12s\n' "" "wall median" "wall min" "cpu median"
printf '%-28s %9s ms %9s ms %9s ms\n' "empty program" "$(field 0 wall_median_ms)" \
    "$(field 0 wall_min_ms)" "$(field 0 cpu_median_ms)"
for n in 1 2 3; do
    serial=$first
    [ "$n" -eq 2 ] && serial=$middle
    [ "$n" -eq 3 ] && serial=$last
    printf '%-28s %9s ms %9s ms %9s ms\n' "serial $serial" "$(field $n wall_median_ms)" \
        "$(field $n wall_min_ms)" "$(field $n cpu_median_ms)"
done
if [ ${#floor[@]} -gt 0 ]; then
    printf '%-28s %9s ms %9s ms %9s ms\n' "psql connecting, SELECT 1" "$(field 4 wall_median_ms)" \
        "$(field 4 wall_min_ms)" "$(field 4 cpu_median_ms)"
fi
worst=$(for n in 1 2 3; do field $n wall_median_ms; done | maximum)
if awk -v w="$worst" -v g="$goal" 'BEGIN { exit !(w < g) }'; then
    echo "goal met: the slowest query's median, $worst ms, is under $goal ms"
else
    echo "goal missed: the slowest query's median, $worst ms, is not under $goal ms"
fi
