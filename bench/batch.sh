#!/usr/bin/env bash
# Times morbelt-batch on generated lots (1,000 and 10,000 units by default),
# side by side in one run with:
#   - morbelt-batch --accuracy=off --inputs=off: the same conversions without
#     judging each image's accuracy or making each unit's reading notes, so
#     that the ratio shows what the two judgements add per unit;
#   - the baseline, morbelt_batch_baseline: the same reads and the same
#     durable writes of NAME.HEX and NAME.LOG, with no conversion;
#   - morbelt-batch writing its lot report too (--report), for what the
#     report adds to the batch;
#   - a script calling morbelt once per unit, as a production line does
#     without morbelt-batch. Each successful morbelt run pauses 3 seconds, so
#     only a sample of units is timed and the time per unit is multiplied out.
# Every such run records nothing (--no-history). Then the shapes of lot, each
# timed with --manifest at two sizes, for a time per unit that should stay
# flat from the smaller lot to the larger (at most 1.3 times): distinct
# serial numbers; one serial number for all (a template copied into every
# folder, where each unit's duplicate_serial warning names others); one unit
# in each of as many folders, taken with --recursive; the units named one by
# one on the command line; a folder of CRF files without their CRT; and the
# lot of distinct serials recorded into a register, against --no-history.
# Each recorded run gets a register file of its own in the scratch folder,
# never the user's.
# Builds a Release tree with the benchmarks in build/bench, generates each lot
# once with bench/make_lot.py, and gives every timed run a fresh copy of it.
# Checks that each batch run converted what it should, and that its files for
# the sampled units equal, byte for byte, the files morbelt wrote for them.
# Prints a table of the figures. Runs without any input from the terminal.
#
# Usage: bench/batch.sh [SCRATCH]
#   SCRATCH: a folder on the file system to measure (default: $TMPDIR or
#   /tmp); the lots go into a new folder inside it, removed at the end.
#   On a disk the syncs set the pace; on a tmpfs (/dev/shm) they cost next to
#   nothing, and the figures show the processing of the units instead.
# Environment: MORBELT_LOT_SIZES (good units per lot, default "1000 10000"),
# RUNS (timed runs of each program per lot, default 3), SAMPLE (units of the
# per-unit morbelt script, default 20), MORBELT_CMDLINE_SIZES (units named on
# the command line, default "200 2000"), PYTHON (default python3).
set -euo pipefail
scratch_parent=${1:-${TMPDIR:-/tmp}}
[ -d "$scratch_parent" ] || { echo "no folder $scratch_parent" >&2; exit 2; }
scratch_parent=$(cd "$scratch_parent" && pwd) # as given, before the cd below
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench
sizes=${MORBELT_LOT_SIZES:-1000 10000}
runs=${RUNS:-3}
sample=${SAMPLE:-20}
python=${PYTHON:-python3}
cmdline_sizes=${MORBELT_CMDLINE_SIZES:-200 2000}

for n in $sizes $cmdline_sizes; do
    case $n in
    '' | *[!0-9]*) echo "MORBELT_LOT_SIZES: '$n' is not a number of units" >&2; exit 2 ;;
    esac
    if [ "$n" -lt 1 ] || [ "$n" -gt 999999 ]; then
        echo "MORBELT_LOT_SIZES: $n is outside 1 to 999999" >&2
        exit 2
    fi
    if [ "$sample" -gt "$n" ]; then
        echo "SAMPLE ($sample) is larger than the lot of $n" >&2
        exit 2
    fi
done

source "$root/bench/common.sh"
build_release morbelt morbelt-batch morbelt_batch_baseline

morbelt=$build/src/driver/morbelt
batch=$build/src/batch_command/morbelt-batch
baseline=$build/bench/morbelt_batch_baseline
for program in "$morbelt" "$batch" "$baseline"; do
    [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done

scratch=$(mktemp -d "$scratch_parent/morbelt-batch-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" # the lots are named relative to it, as a user would name them
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

fail() { echo "batch.sh: $*" >&2; exit 1; }

# A fresh copy of a lot, its writes on the disk before any clock starts, so
# no timed fsync waits for the copying.
fresh_copy() {
    rm -rf "$2"
    cp -r "$1" "$2"
    sync
}

# Runs a command under GNU time, appending "wall user system" (seconds) to a
# file.
# The command's exit status goes to $status.
timed() {
    local out=$1
    shift
    local start end
    status=0
    start=$EPOCHREALTIME
    /usr/bin/time -q -f '%U %S' -o "$scratch/one.txt" "$@" || status=$?
    end=$EPOCHREALTIME
    # The wall time from the shell's clock, finer than GNU time's 10 ms.
    printf '%s %s\n' "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" \
        "$(tail -n 1 "$scratch/one.txt")" >>"$out"
}

# The figures of one program on one lot, for the table: wall median, min,
# max, processor time median (seconds, all per run).
summarise() {
    local file=$1
    printf '%s %s %s %s\n' "$(cut -d' ' -f1 "$file" | median)" \
        "$(cut -d' ' -f1 "$file" | minimum)" "$(cut -d' ' -f1 "$file" | maximum)" \
        "$(awk '{ printf "%.2f\n", $2 + $3 }' "$file" | median)"
}

# The names of the first $sample good units.
sample_names() {
    seq -f 'PT%06g' 1 "$sample"
}

script=$scratch/per-unit.sh
cat >"$script" <<'EOF'
#!/bin/sh
# What a production line runs without morbelt-batch: morbelt once per unit.
cd "$1" || exit 1
morbelt=$2
shift 2
for name in "$@"; do
    "$morbelt" "$name" </dev/null >/dev/null || echo "$name: morbelt failed" >&2
done
EOF

for n in $sizes; do
    lot=$scratch/lot-$n
    echo "== lot of $n good units and 4 broken ones"
    "$python" "$root/bench/make_lot.py" "$n" "$lot"

    # On a copy of the whole lot, so that each morbelt run sees a folder as
    # large as the lot's. Its files are the reference for the batch's.
    echo "== morbelt once per unit: $sample units of the lot of $n (each pauses about 3 s)"
    reference=$scratch/reference-$n
    fresh_copy "$lot" "$reference"
    : >"$scratch/script-$n.txt"
    # shellcheck disable=SC2046 # the names are words of letters and digits
    timed "$scratch/script-$n.txt" sh "$script" "$reference" "$morbelt" $(sample_names)
    for name in $(sample_names); do
        [ -s "$reference/$name.HEX" ] || fail "morbelt wrote no $name.HEX"
    done
    hex_size=$(wc -c <"$reference/PT000001.HEX")
    [ "$hex_size" -eq 733 ] || fail "PT000001.HEX has $hex_size bytes, not 733"
    : >"$scratch/batch-$n.txt"
    : >"$scratch/off-$n.txt"
    : >"$scratch/report-$n.txt"
    : >"$scratch/baseline-$n.txt"
done

# Every round times each program once on each lot, so that the lots and the
# programs share the same stretches of the machine's (changing) load.
for r in $(seq "$runs"); do
    # Taking turns at going first spreads any drift of the machine.
    case $((r % 4)) in
    1) order="batch off report baseline" ;;
    2) order="off report baseline batch" ;;
    3) order="report baseline batch off" ;;
    *) order="baseline batch off report" ;;
    esac
    for n in $sizes; do
        units=$((n + 4)) # make_lot.py adds 4 broken units
        reference=$scratch/reference-$n
        log_size=$(wc -c <"$reference/PT000001.LOG")
        run=run-$n
        for program in $order; do
            fresh_copy "$scratch/lot-$n" "$run"
            if [ "$program" != baseline ]; then
                if [ "$program" = batch ]; then
                    echo "== round $r, lot of $n: morbelt-batch"
                    timed "$scratch/batch-$n.txt" "$batch" --quiet --no-history "$run" >"$scratch/console.txt"
                elif [ "$program" = report ]; then
                    echo "== round $r, lot of $n: morbelt-batch --report"
                    timed "$scratch/report-$n.txt" "$batch" --quiet --no-history --report "$run.html" "$run" \
                        >"$scratch/console.txt"
                    grep -q '<td id="exit-status">1</td>' "$run.html" ||
                        fail "the report of the lot of $n does not give its exit status"
                    rm -f "$run.html"
                else
                    echo "== round $r, lot of $n: morbelt-batch --accuracy=off --inputs=off"
                    timed "$scratch/off-$n.txt" "$batch" --quiet --no-history --accuracy=off --inputs=off "$run" \
                        >"$scratch/console.txt"
                fi
                # The broken units make the status 1; anything else is wrong.
                [ "$status" -eq 1 ] || fail "morbelt-batch ended with status $status"
                summary=$(tail -n 1 "$scratch/console.txt")
                want="$units units: $n converted, 3 failed, 1 skipped"
                [ "$summary" = "$want" ] || fail "morbelt-batch said '$summary', not '$want'"
                for name in $(sample_names); do
                    for ending in HEX LOG; do
                        cmp -s "$run/$name.$ending" "$reference/$name.$ending" ||
                            fail "$name.$ending from morbelt-batch differs from morbelt's"
                    done
                done
            else
                echo "== round $r, lot of $n: baseline"
                timed "$scratch/baseline-$n.txt" "$baseline" --log-size "$log_size" "$run" \
                    >"$scratch/console.txt"
                [ "$status" -eq 0 ] || fail "the baseline ended with status $status"
                [ "$(wc -c <"$run/PT000001.LOG")" -eq "$log_size" ] ||
                    fail "the baseline's LOG is not $log_size bytes"
            fi
            rm -rf "$run"
        done
    done
done

# The shapes of lot, timed in rounds of their own, each at two sizes: a
# folder of distinct serials; one serial for all; one unit in each of as many
# folders, with --recursive; units named one by one on the command line (at
# the sizes of CMDLINE_SIZES); a folder of CRF files without their CRT. Each
# writes its manifest; the register is off (--no-history) but in the shape
# "register", the distinct lot recorded into a register of its own.
shapes="distinct one folders noncrt cmdline register"
shape_sizes() {
    if [ "$1" = cmdline ]; then echo "$cmdline_sizes"; else echo "$sizes"; fi
}
# The lot of each shape and size, made once; "register" times the lot of
# distinct serials, and "cmdline" names the units of one.
lot_of_shape() {
    case $1 in
    cmdline | register) echo "$scratch/shape-distinct-$2" ;;
    *) echo "$scratch/shape-$1-$2" ;;
    esac
}
for shape in distinct one folders noncrt cmdline; do
    for n in $(shape_sizes "$shape"); do
        lot=$(lot_of_shape "$shape" "$n")
        [ -d "$lot" ] && continue
        case $shape in
        distinct | cmdline) flags=() ;;
        one) flags=(--one-serial) ;;
        folders) flags=(--folders) ;;
        noncrt) flags=(--no-crt) ;;
        esac
        echo "== lot of $n good units, shape $shape"
        "$python" "$root/bench/make_lot.py" --no-broken "${flags[@]}" "$n" "$lot" >/dev/null
    done
done
for shape in $shapes; do
    for n in $(shape_sizes "$shape"); do
        : >"$scratch/shape-$shape-$n.txt"
    done
done
for r in $(seq "$runs"); do
    for shape in $shapes; do
        for n in $(shape_sizes "$shape"); do
            run=run-$shape-$n
            fresh_copy "$(lot_of_shape "$shape" "$n")" "$run"
            history=(--no-history)
            if [ "$shape" = register ]; then
                # A register of its own for every run, never the user's.
                rm -f "$scratch/register.sqlite"*
                history=(--history "$scratch/register.sqlite")
            fi
            arguments=("$run")
            recursive=()
            [ "$shape" = folders ] && recursive=(--recursive)
            # As a shell's wildcard names them: every CRF, in byte order.
            [ "$shape" = cmdline ] && arguments=("$run"/*.CRF)
            echo "== round $r, lot of $n, shape $shape"
            timed "$scratch/shape-$shape-$n.txt" "$batch" --quiet "${history[@]}" \
                "${recursive[@]}" --manifest "$run.csv" "${arguments[@]}" >"$scratch/console.txt"
            summary=$(grep -v ': warning: ' "$scratch/console.txt" |
                grep -v ': Failed to open' | head -n 1)
            rows=$(($(wc -l <"$run.csv") - 1))
            [ "$rows" -eq "$n" ] || fail "shape $shape: $rows manifest rows, not $n"
            if [ "$shape" = noncrt ]; then
                # Every unit fails, each with its line; nothing else is said.
                [ "$status" -eq 1 ] || fail "shape $shape ended with status $status"
                want="$n units: 0 converted, $n failed, 0 skipped"
                [ "$(tail -n 1 "$scratch/console.txt")" = "$want" ] ||
                    fail "shape $shape said '$(tail -n 1 "$scratch/console.txt")', not '$want'"
                [ "$(wc -l <"$scratch/console.txt")" -eq $((n + 1)) ] ||
                    fail "shape $shape: not one line for each failed unit"
                [ "$(grep -c ',failed,' "$run.csv")" -eq "$n" ] ||
                    fail "shape $shape: not every manifest row failed"
                rm -rf "$run" "$run.csv"
                continue
            fi
            # Warnings alone leave the status 0.
            [ "$status" -eq 0 ] || fail "shape $shape ended with status $status"
            want="$n units: $n converted, 0 failed, 0 skipped"
            if [ "$shape" = register ]; then
                summary=$(tail -n 3 "$scratch/console.txt" | head -n 1)
                grep -q "^recorded in $scratch/register.sqlite\$" "$scratch/console.txt" ||
                    fail "shape $shape: not recorded in its own register"
            else
                summary=$(tail -n 1 "$scratch/console.txt")
            fi
            [ "$summary" = "$want" ] || fail "shape $shape said '$summary', not '$want'"
            [ "$(grep -c ',converted,' "$run.csv")" -eq "$n" ] ||
                fail "shape $shape: not every manifest row converted"
            if [ "$shape" = one ]; then
                # One warning line for every unit but the first, naming at most five.
                [ "$(wc -l <"$scratch/console.txt")" -eq "$n" ] ||
                    fail "not one duplicate_serial line for each of the $n units but the first"
                if [ "$n" -ge 7 ]; then
                    tail -n 2 "$scratch/console.txt" | head -n 1 |
                        grep -q " and $((n - 6)) others (duplicate_serial)\$" ||
                        fail "the last unit's warning does not count the $((n - 6)) units it leaves unnamed"
                fi
                [ "$(grep -c ',duplicate_serial,' "$run.csv")" -eq "$n" ] ||
                    fail "not every row of the manifest warns of duplicate_serial"
            elif [ "$shape" != register ]; then
                [ "$(wc -l <"$scratch/console.txt")" -eq 1 ] ||
                    fail "shape $shape: more than the summary on the console"
            fi
            for name in $(sample_names); do
                unit_folder=$run
                [ "$shape" = folders ] && unit_folder=$run/U${name#PT}
                [ "$shape" = one ] && break # its serials differ from the reference's
                for ending in HEX LOG; do
                    cmp -s "$unit_folder/$name.$ending" "$scratch/reference-${sizes%% *}/$name.$ending" ||
                        fail "shape $shape: $name.$ending differs from morbelt's"
                done
            done
            rm -rf "$run" "$run.csv"
        done
    done
done

load_end=$(cut -d' ' -f1-3 /proc/loadavg)
compiler=$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$build/CMakeCache.txt")
fs_type=$(findmnt -n -o FSTYPE -T "$scratch" 2>/dev/null | head -n 1)
[ -n "$fs_type" ] || fs_type=$(stat -f -c %T "$scratch")

echo
echo "Compiler: $compiler $("$compiler" -dumpversion), CMAKE_BUILD_TYPE=Release"
echo "Host: $(nproc) cores, shared: other work on the machine makes every figure noisy"
echo "      (load average $load_start at the start, $load_end at the end)."
echo "Lots in $scratch_parent ($fs_type). Every HEX and LOG is written durably (fsync"
echo "      of the file and of its folder), so on a disk its sync time sets most figures."
echo "Each lot: N copies of the example pair plus 4 broken units (3 fail, 1 skipped)."
echo "$runs rounds; each times every program once on each lot, on a fresh copy of it."
echo "morbelt per unit: $sample good units timed once, in a copy of the whole lot;"
echo "      its lot figure multiplies that out (each success pauses until the clock"
echo "      has stepped 3 seconds: 2 to 3 s)."
echo
printf '%-6s %-24s %26s %9s %9s %9s\n' "Units" "Program" "Wall per lot, s" "ms/unit" \
    "fastest" "CPU ms/u"
printf '%-6s %-24s %26s %9s %9s %9s\n' "------" "------------------------" \
    "--------------------------" "---------" "---------" "---------"
: >"$scratch/figures.txt"
for n in $sizes; do
    units=$((n + 4))
    read -r b_med b_min b_max b_cpu <<<"$(summarise "$scratch/batch-$n.txt")"
    read -r o_med o_min o_max o_cpu <<<"$(summarise "$scratch/off-$n.txt")"
    read -r r_med r_min r_max r_cpu <<<"$(summarise "$scratch/report-$n.txt")"
    read -r l_med l_min l_max l_cpu <<<"$(summarise "$scratch/baseline-$n.txt")"
    read -r s_wall s_user s_sys <"$scratch/script-$n.txt"
    # The median of the round-by-round ratios: each pair ran side by side.
    pair=$(paste -d' ' "$scratch/batch-$n.txt" "$scratch/baseline-$n.txt" |
        awk '{ printf "%.4f\n", ($4 > 0 ? $1 / $4 : 0) }' | median)
    judged=$(paste -d' ' "$scratch/batch-$n.txt" "$scratch/off-$n.txt" |
        awk '{ printf "%.4f\n", ($4 > 0 ? $1 / $4 : 0) }' | median)
    reported=$(paste -d' ' "$scratch/report-$n.txt" "$scratch/batch-$n.txt" |
        awk '{ printf "%.4f\n", ($4 > 0 ? $1 / $4 : 0) }' | median)
    awk -v u="$units" -v s="$sample" \
        -v bm="$b_med" -v bn="$b_min" -v bx="$b_max" -v bc="$b_cpu" \
        -v om="$o_med" -v on="$o_min" -v ox="$o_max" -v oc="$o_cpu" \
        -v rm="$r_med" -v rn="$r_min" -v rx="$r_max" -v rc="$r_cpu" \
        -v lm="$l_med" -v ln="$l_min" -v lx="$l_max" -v lc="$l_cpu" \
        -v sw="$s_wall" -v sc="$(awk -v a="$s_user" -v b="$s_sys" 'BEGIN { print a + b }')" '
        function row(program, wall, unit, fastest, cpu) {
            printf "%-6d %-24s %26s %9.2f %9s %9.3f\n", u, program, wall, unit, fastest, cpu
        }
        BEGIN {
            row("morbelt-batch", sprintf("%.3f (%.3f-%.3f)", bm, bn, bx), bm * 1000 / u,
                sprintf("%.2f", bn * 1000 / u), bc * 1000 / u)
            row("batch, judgements off", sprintf("%.3f (%.3f-%.3f)", om, on, ox), om * 1000 / u,
                sprintf("%.2f", on * 1000 / u), oc * 1000 / u)
            row("batch --report", sprintf("%.3f (%.3f-%.3f)", rm, rn, rx), rm * 1000 / u,
                sprintf("%.2f", rn * 1000 / u), rc * 1000 / u)
            row("baseline", sprintf("%.3f (%.3f-%.3f)", lm, ln, lx), lm * 1000 / u,
                sprintf("%.2f", ln * 1000 / u), lc * 1000 / u)
            row("morbelt per unit (" s ")", sprintf("~%.0f, estimated", sw / s * u),
                sw * 1000 / s, "-", sc * 1000 / s)
        }'
    echo "$n $units $b_med $l_med $s_wall $b_min $l_min $pair $b_cpu $l_cpu" \
        "$o_min $judged $o_cpu $r_min $reported $r_cpu" >>"$scratch/figures.txt"
done
echo
echo "Shapes of lot (morbelt-batch --manifest, no broken units; --no-history but in"
echo "      \"register\", which records into a register of its own for every run):"
printf '%-6s %-28s %26s %9s %9s %9s\n' "Units" "Shape" "Wall per lot, s" "ms/unit" \
    "fastest" "CPU ms/u"
: >"$scratch/shape-ratios.txt"
for shape in $shapes; do
    first_wall=
    for n in $(shape_sizes "$shape"); do
        read -r s_med s_min s_max s_cpu <<<"$(summarise "$scratch/shape-$shape-$n.txt")"
        case $shape in
        distinct) label="distinct serials" ;;
        one) label="one serial" ;;
        folders) label="a folder each, --recursive" ;;
        noncrt) label="CRF without CRT" ;;
        cmdline) label="named on the command line" ;;
        register) label="distinct, register on" ;;
        esac
        wall=$(awk -v w="$s_med" -v n="$n" 'BEGIN { printf "%.4f", w * 1000 / n }')
        fastest=$(awk -v w="$s_min" -v n="$n" 'BEGIN { printf "%.4f", w * 1000 / n }')
        cpu=$(awk -v c="$s_cpu" -v n="$n" 'BEGIN { printf "%.4f", c * 1000 / n }')
        printf '%-6d %-28s %26s %9.3f %9.3f %9.3f\n' "$n" "$label" \
            "$(printf '%.3f (%.3f-%.3f)' "$s_med" "$s_min" "$s_max")" "$wall" "$fastest" "$cpu"
        if [ -z "$first_wall" ]; then
            first_wall=$wall first_fastest=$fastest first_cpu=$cpu first_n=$n
        else
            echo "$label|$n|$first_n|$wall|$first_wall|$fastest|$first_fastest|$cpu|$first_cpu" \
                >>"$scratch/shape-ratios.txt"
        fi
    done
done
echo
awk -F'|' '{
    printf "%s: time per unit, lot of %d against lot of %d: %.2f (fastest runs %.2f; CPU %.2f), goal at most 1.3\n",
        $1, $2, $3, $4 / $5, $6 / $7, $8 / $9 }' "$scratch/shape-ratios.txt"
# The register's cost: the same lots, on against off, in the same rounds.
for n in $sizes; do
    paste -d' ' "$scratch/shape-register-$n.txt" "$scratch/shape-distinct-$n.txt" |
        awk '{ printf "%.4f %.4f\n", ($4 > 0 ? $1 / $4 : 0), ($5 + $6 > 0 ? ($2 + $3) / ($5 + $6) : 0) }' \
            >"$scratch/register-ratio.txt"
    printf 'Lot of %d: register on / --no-history %s (median of the rounds; CPU %s)\n' "$n" \
        "$(cut -d' ' -f1 "$scratch/register-ratio.txt" | median)" \
        "$(cut -d' ' -f2 "$scratch/register-ratio.txt" | median)"
done
echo
echo "Raw wall times, s (round by round):"
for n in $sizes; do
    printf '  lot of %-6s morbelt-batch: %s; judgements off: %s; --report: %s; baseline: %s;' \
        "$n" \
        "$(cut -d' ' -f1 "$scratch/batch-$n.txt" | paste -sd' ')" \
        "$(cut -d' ' -f1 "$scratch/off-$n.txt" | paste -sd' ')" \
        "$(cut -d' ' -f1 "$scratch/report-$n.txt" | paste -sd' ')" \
        "$(cut -d' ' -f1 "$scratch/baseline-$n.txt" | paste -sd' ')"
    echo
done
for shape in $shapes; do
    for n in $(shape_sizes "$shape"); do
        printf '  lot of %-6s shape %s: %s\n' "$n" "$shape" \
            "$(cut -d' ' -f1 "$scratch/shape-$shape-$n.txt" | paste -sd' ')"
    done
done
echo
awk -v s="$sample" '
    # Within 20% of each other: the larger at most 1.2 times the smaller.
    function within(ratio) {
        return (ratio <= 1.2 && ratio >= 1 / 1.2) ? "within" : "NOT within"
    }
    { n[NR] = $1; u[NR] = $2; b[NR] = $3 / $2; l[NR] = $4 / $2; p[NR] = $5 / s
      bf[NR] = $6 / $2; lf[NR] = $7 / $2; pair[NR] = $8; bc[NR] = $9; lc[NR] = $10
      of[NR] = $11 / $2; judged[NR] = $12; oc[NR] = $13
      rf[NR] = $14 / $2; reported[NR] = $15; rc[NR] = $16 }
    END {
        for (i = 1; i <= NR; ++i) {
            printf "Lot of %d: batch/baseline %.2f (median of the rounds; fastest runs %.2f;", \
                n[i], pair[i], bf[i] / lf[i]
            printf " CPU %.2f), goal at most 1.5\n", (lc[i] > 0 ? bc[i] / lc[i] : 0)
            printf "Lot of %d: judgements on/off %.2f (median of the rounds; fastest runs %.2f;", \
                n[i], judged[i], bf[i] / of[i]
            printf " CPU %.2f), goal at most 1.25\n", (oc[i] > 0 ? bc[i] / oc[i] : 0)
            printf "Lot of %d: with the report/without %.2f (median of the rounds; fastest runs", \
                n[i], reported[i]
            printf " %.2f; CPU %.2f), goal at most 1.1\n", rf[i] / bf[i], (bc[i] > 0 ? rc[i] / bc[i] : 0)
            printf "Lot of %d: morbelt-batch %.0f times faster than morbelt once per unit\n", \
                n[i], p[i] / b[i]
        }
        for (i = 2; i <= NR; ++i) {
            printf "Batch time per unit, lot of %d against lot of %d: %.2f (%s 20%%); ", \
                n[i], n[1], b[i] / b[1], within(b[i] / b[1])
            printf "fastest runs %.2f (%s 20%%)\n", bf[i] / bf[1], within(bf[i] / bf[1])
            printf "Baseline time per unit, lot of %d against lot of %d: %.2f; fastest runs %.2f\n", \
                n[i], n[1], l[i] / l[1], lf[i] / lf[1]
        }
    }' "$scratch/figures.txt"
