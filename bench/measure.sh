#!/usr/bin/env bash
# Builds a Release tree with the benchmarks in build/bench, runs them (the
# conversion in memory and its stages, and the accuracy judgement beside it),
# counts the instructions of one conversion and of one judgement under
# callgrind (a figure that other work on the machine does not change), then
# times real runs of morbelt: a successful conversion (wall time set by the
# closing pause, processor time that should stay near zero), and, side by side
# in one go, the failure path (no input files), the usage message (start-up
# with no file work) and an empty program built with the same compiler and
# flags. Prints a table of the figures, with the failure path's cost as a
# multiple of the empty program's. Runs without any input from the terminal.
#
# Environment: RUNS (successful runs, default 5), BATCHES (default 7) and
# BATCH (runs of each short program per batch, default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench
runs=${RUNS:-5}
batches=${BATCHES:-7}
batch=${BATCH:-300}

source "$root/bench/common.sh"
build_release morbelt morbelt_bench morbelt_trivial morbelt_start_time

morbelt=$build/src/driver/morbelt
bench=$build/bench/morbelt_bench
trivial=$build/bench/morbelt_trivial
start_time=$build/bench/morbelt_start_time
for program in "$morbelt" "$bench" "$trivial" "$start_time"; do
    [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
done


echo "== benchmark"
json=$build/bench.json
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json
# The "conversions" rate of the median aggregate of one benchmark.
rate() {
    awk -v want="\"$1_median\"," '
        $1 == "\"name\":" { inside = ($2 == want) }
        inside && $1 == "\"conversions\":" { sub(/,$/, "", $2); printf "%.0f\n", $2; exit }
    ' "$json"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== instructions of one conversion and one judgement (callgrind)"
valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$bench" \
    --benchmark_filter='^BM_(Conversion|Judgement)$' --benchmark_min_time=0.2 \
    >/dev/null 2>"$scratch/callgrind.txt" ||
    { cat "$scratch/callgrind.txt" >&2; exit 1; }
callgrind_annotate --inclusive=yes --tree=caller "$scratch/callgrind.out" >"$scratch/callers.txt"
# The instructions of function FN, its callees' included, and how many times
# CALLER called it, from callgrind_annotate's caller tree (a block per
# function: its callers, each "< ... (Nx)", then the function itself,
# "* ..."). Prints "instructions calls"; without CALLER only the first.
calls_of() {
    awk -v fn="::$1(" -v caller="${2:+::$2(}" '
        /^$/ { n = 0; next }
        { line[++n] = $0 }
        / \*  / && index($0, fn) {
            gsub(/,/, "", $1)
            if (caller == "") { print $1; exit }
            for (i = 1; i < n; i++) {
                if (index(line[i], caller) && match(line[i], /\([0-9]+x\)/)) {
                    print $1, substr(line[i], RSTART + 1, RLENGTH - 3)
                    exit
                }
            }
        }' "$scratch/callers.txt"
}
# Everything BM_Conversion's loop does, over its iterations (one build of the
# image each); judge_accuracy over its calls.
read -r conversion_total <<<"$(calls_of BM_Conversion)"
read -r _ conversion_calls <<<"$(calls_of build_digital_coeffs BM_Conversion)"
read -r judgement_total judgement_calls <<<"$(calls_of judge_accuracy BM_Judgement)"
if [ -z "$conversion_total" ] || [ -z "$conversion_calls" ] || [ -z "$judgement_calls" ]; then
    echo "could not find the benchmarks' calls in callgrind's output" >&2
    exit 1
fi
conversion_instructions=$((conversion_total / conversion_calls))
judgement_instructions=$((judgement_total / judgement_calls))
echo "  conversion: $conversion_instructions instructions ($conversion_calls iterations)"
echo "  judgement:  $judgement_instructions instructions ($judgement_calls calls)"

cp "$root/examples/PT4471.CRF" "$root/examples/PT4471.CRT" "$scratch/"
cd "$scratch"

echo "== successful runs ($runs)"
: >success.txt
for _ in $(seq "$runs"); do
    rm -f PT4471.HEX PT4471.LOG
    status=0
    /usr/bin/time -f '%e %U %S' -o one.txt "$morbelt" PT4471 </dev/null >console.txt || status=$?
    if [ "$status" -ne 0 ] || [ ! -s PT4471.HEX ] || [ ! -s PT4471.LOG ]; then
        echo "the example conversion failed (status $status):" >&2
        cat console.txt >&2
        exit 1
    fi
    cat one.txt >>success.txt
done
awk '{ printf "  wall %s s, user %s s, system %s s\n", $1, $2, $3 }' success.txt

# The failure path must end with status 1 and must not wait for a terminal.
status=0
"$morbelt" NOSUCH </dev/null >console.txt || status=$?
if [ "$status" -ne 1 ]; then
    echo "expected status 1 from a missing pair, got $status" >&2
    exit 1
fi

# One start-up takes a few milliseconds and varies a lot from run to run, so
# each figure is the mean over a batch of runs. The programs take turns run by
# run, so that other work on the machine slows them alike; the ratio is taken
# batch by batch, and the median of the batches reported.
echo "== failure path, usage message and empty program, side by side ($batches batches of $batch runs)"
"$start_time" "$batches" "$batch" "$trivial" -- "$morbelt" NOSUCH -- "$morbelt" >start.txt
cat start.txt
# field VALUE after NAME on the line of program N (or of ratio N).
field() { awk -v kind="$1" -v n="$2" -v name="$3" '
    $1 == kind && $2 == n { for (i = 3; i < NF; i++) if ($i == name) { print $(i + 1); exit } }
' start.txt; }

success_wall_med=$(cut -d' ' -f1 success.txt | median)
success_wall_min=$(cut -d' ' -f1 success.txt | minimum)
success_wall_max=$(cut -d' ' -f1 success.txt | maximum)
success_cpu_max=$(awk '{ printf "%.2f\n", $2 + $3 }' success.txt | maximum)
success_cpu_med=$(awk '{ printf "%.2f\n", $2 + $3 }' success.txt | median)
trivial_med=$(field program 0 wall_median_ms)
trivial_min=$(field program 0 wall_min_ms)
trivial_cpu=$(field program 0 cpu_median_ms)
failure_med=$(field program 1 wall_median_ms)
failure_min=$(field program 1 wall_min_ms)
failure_cpu=$(field program 1 cpu_median_ms)
usage_med=$(field program 2 wall_median_ms)
usage_cpu=$(field program 2 cpu_median_ms)
failure_ratio=$(field ratio 1 wall_median)
failure_cpu_ratio=$(field ratio 1 cpu_median)
usage_ratio=$(field ratio 2 wall_median)
compiler=$(awk -F= '/^CMAKE_CXX_COMPILER:/ { print $2 }' "$build/CMakeCache.txt")

echo
echo "Compiler: $compiler $("$compiler" -dumpversion), CMAKE_BUILD_TYPE=Release"
echo "Programs linked with: $(awk -F= '/^MORBELT_STATIC_RUNTIME:/ { print "static runtime " $2 }' "$build/CMakeCache.txt")"
echo "Host: $(nproc) cores; other work on the machine makes every figure noisy."
echo
printf '%-42s %16s\n' "Measure" "Figure"
printf '%-42s %16s\n' "------------------------------------------" "----------------"
printf '%-42s %16s\n' "In-memory conversion (median of 5)" "$(rate BM_Conversion)/s"
printf '%-42s %16s\n' "  reading both files" "$(rate BM_ReadFiles)/s"
printf '%-42s %16s\n' "  building the image" "$(rate BM_BuildImage)/s"
printf '%-42s %16s\n' "  forming both dumps" "$(rate BM_Dumps)/s"
printf '%-42s %16s\n' "  forming the HEX text" "$(rate BM_IntelHex)/s"
printf '%-42s %16s\n' "Accuracy judgement of one unit (median)" "$(rate BM_Judgement)/s"
printf '%-42s %16s\n' "  judging / converting, time per unit" \
    "$(awk -v c="$(rate BM_Conversion)" -v j="$(rate BM_Judgement)" 'BEGIN { printf "%.1fx", c / j }')"
printf '%-42s %16s\n' "Instructions of one conversion (callgrind)" "$conversion_instructions"
printf '%-42s %16s\n' "Instructions of one judgement (callgrind)" "$judgement_instructions"
printf '%-42s %16s\n' "  judging / converting, instructions" \
    "$(awk -v c="$conversion_instructions" -v j="$judgement_instructions" 'BEGIN { printf "%.2fx", j / c }')"
printf '%-42s %16s\n' "Accuracy picture (SVG) of one unit" "$(rate BM_AccuracySvg)/s"
printf '%-42s %16s\n' "Success wall, median (min-max) of $runs" \
    "$success_wall_med s ($success_wall_min-$success_wall_max)"
printf '%-42s %16s\n' "Success user+system, median (max)" "$success_cpu_med s ($success_cpu_max)"
printf '%-42s %16s\n' "Failure wall per run, median (min)" "$failure_med ms ($failure_min)"
printf '%-42s %16s\n' "Usage message wall per run, median" "$usage_med ms"
printf '%-42s %16s\n' "Empty program wall per run, median (min)" "$trivial_med ms ($trivial_min)"
printf '%-42s %16s\n' "Failure user+system per run, median" "$failure_cpu ms"
printf '%-42s %16s\n' "Usage message user+system per run, median" "$usage_cpu ms"
printf '%-42s %16s\n' "Empty program user+system per run, median" "$trivial_cpu ms"
printf '%-42s %16s\n' "Failure / empty program, wall (processor)" "${failure_ratio}x (${failure_cpu_ratio}x)"
printf '%-42s %16s\n' "Usage message / empty program, wall" "${usage_ratio}x"
