#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset), replays every reproducer kept in
# fuzz/regressions/<target>/, then fuzzes each target that has seeds in
# fuzz/corpus/<target>/ for a bounded time. The fuzzing works on a scratch copy
# of the seeds, so the checked-in corpus never grows here. A crash, sanitizer
# report, leak, timeout or failed property fails the script.
#
# MORBELT_FUZZ_SECONDS sets the time per target, and MORBELT_FUZZ_JOBS how
# many targets run at once (default: one per core). The default time fits the
# phase into 5 minutes of wall time on CI's 2 cores, the build included: the
# build and the replays take about a minute there, and six targets two at a
# time make three rounds of 60 s, which leaves about a minute to spare.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${MORBELT_FUZZ_SECONDS:-60}
parallel=${MORBELT_FUZZ_JOBS:-$(nproc)}
# A slow input or a runaway allocation is a finding too.
limits=(-timeout=10 -rss_limit_mb=2048)
export UBSAN_OPTIONS=print_stacktrace=1

# A kept reproducer is replayed by the target of its folder's name; one whose
# folder names no target with seeds would never run again.
for kept in fuzz/regressions/*/; do
    [ -d "$kept" ] || continue
    target=$(basename "$kept")
    if [ ! -d "fuzz/corpus/$target" ]; then
        echo "fuzz/regressions/$target: no fuzz/corpus/$target, so no target replays it" >&2
        exit 1
    fi
done

rm -rf build/fuzz
cmake --preset fuzz
cmake --build --preset fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Shows an input that failed, so the report in the CI log can be reproduced
# after the scratch directory is gone.
show_findings() {
    local artifact
    for artifact in "$scratch/$1"-*; do
        [ -e "$artifact" ] || continue
        echo "-- finding $(basename "$artifact"), base64:"
        base64 "$artifact"
    done
}

# One target: its kept reproducers, then fuzzing a scratch copy of its seeds.
# Prints what it did; fails with what failed.
fuzz_one() {
    local target=$1
    local binary=build/fuzz/fuzz/$target
    if [ ! -x "$binary" ]; then
        echo "no fuzz target $target for fuzz/corpus/$target" >&2
        echo "$target (not built)" >"$scratch/$target.failed"
        return 1
    fi

    local regressions=(fuzz/regressions/"$target"/*)
    if [ -e "${regressions[0]}" ]; then
        echo "== $target: replaying ${#regressions[@]} kept reproducers"
        if ! "$binary" "${limits[@]}" "${regressions[@]}"; then
            echo "$target (regression)" >"$scratch/$target.failed"
            return 1
        fi
    fi

    echo "== $target: fuzzing for ${seconds} s"
    cp -r "fuzz/corpus/$target" "$scratch/$target"
    if ! "$binary" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/$target-" "$scratch/$target"; then
        show_findings "$target"
        echo "$target" >"$scratch/$target.failed"
        return 1
    fi
}

# Each fuzzer uses one core: as many run side by side as there are cores,
# each with a log of its own, shown in turn once all have ended.
targets=()
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    targets+=("$target")
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n || true
    done
    (
        status=0
        fuzz_one "$target" || status=$?
        echo "$status" >"$scratch/$target.status"
    ) >"$scratch/$target.log" 2>&1 &
done
wait

failed=()
passed=0
for target in "${targets[@]}"; do
    cat "$scratch/$target.log"
    if [ "$(cat "$scratch/$target.status" 2>/dev/null)" = 0 ]; then
        passed=$((passed + 1))
    elif [ -e "$scratch/$target.failed" ]; then
        failed+=("$(cat "$scratch/$target.failed")")
    else
        failed+=("$target (ended early)")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]}" >&2
fi
echo "fuzz targets: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
