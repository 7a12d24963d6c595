#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset), replays every reproducer kept in
# fuzz/regressions/<target>/, then fuzzes each target that has seeds in
# fuzz/corpus/<target>/ for a bounded time. The fuzzing works on a scratch copy
# of the seeds, so the checked-in corpus never grows here. A crash, sanitizer
# report, leak, timeout or failed property fails the script.
#
# MORBELT_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${MORBELT_FUZZ_SECONDS:-60}
# A slow input or a runaway allocation is a finding too.
limits=(-timeout=10 -rss_limit_mb=2048)
export UBSAN_OPTIONS=print_stacktrace=1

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

failed=()
passed=0
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    binary=build/fuzz/fuzz/$target
    if [ ! -x "$binary" ]; then
        echo "no fuzz target $target for $corpus" >&2
        failed+=("$target (not built)")
        continue
    fi

    regressions=(fuzz/regressions/"$target"/*)
    if [ -e "${regressions[0]}" ]; then
        echo "== $target: replaying ${#regressions[@]} kept reproducers"
        if ! "$binary" "${limits[@]}" "${regressions[@]}"; then
            failed+=("$target (regression)")
            continue
        fi
    fi

    echo "== $target: fuzzing for ${seconds} s"
    cp -r "$corpus" "$scratch/$target"
    if ! "$binary" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$scratch/$target-" "$scratch/$target"; then
        show_findings "$target"
        failed+=("$target")
        continue
    fi
    passed=$((passed + 1))
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]}" >&2
fi
echo "fuzz targets: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
