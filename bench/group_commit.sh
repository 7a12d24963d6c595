#!/usr/bin/env bash
# The figures behind the batch's group commit (see docs/guide/converting-a-lot.md):
#   1. the flushes that make a group of outputs durable on the disk measured,
#      side by side: file by file (fsync, rename, folder fsync per file),
#      fdatasync of each temporary, one syncfs; then syncfs for groups of
#      several sizes, for the choice of the group's size;
#   2. morbelt-batch on a lot of LOT good units, on that disk and on a tmpfs
#      (/dev/shm), without and with the register, each the median of RUNS
#      runs, with the time per unit and the ratio of disk to tmpfs.
# Usage: bench/group_commit.sh [SCRATCH]; SCRATCH: a folder on the disk to
# measure (default $TMPDIR or /tmp). Environment: LOT (default 10000), RUNS
# (default 3), PYTHON (default python3).
set -euo pipefail
scratch_parent=${1:-${TMPDIR:-/tmp}}
[ -d "$scratch_parent" ] || { echo "no folder $scratch_parent" >&2; exit 2; }
scratch_parent=$(cd "$scratch_parent" && pwd)
[ -d /dev/shm ] || { echo "no tmpfs at /dev/shm" >&2; exit 2; }
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/bench
lot=${LOT:-10000}
runs=${RUNS:-3}
python=${PYTHON:-python3}

source "$root/bench/common.sh"
build_release morbelt-batch morbelt_flush_strategies
batch=$build/src/batch_command/morbelt-batch
flushes=$build/bench/morbelt_flush_strategies

disk=$(mktemp -d "$scratch_parent/morbelt-group-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/morbelt-group-bench.XXXXXX)
trap 'rm -rf "$disk" "$shm"' EXIT

echo "== machine: $(nproc) cores; disk: $(df -T "$disk" | awk 'NR == 2 { print $2 }')" \
    "at $scratch_parent; load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== the flushes of a group (2,000 units, groups of 256)"
mkdir "$disk/flushes"
"$flushes" "$disk/flushes" 2000 256
echo "== syncfs by the size of the group (2,000 units)"
for group in 16 64 128 256 512 1024; do
    mkdir "$disk/group-$group"
    "$flushes" "$disk/group-$group" 2000 "$group" | grep '^syncfs'
done

echo "== morbelt-batch on $lot units"
"$python" "$root/bench/make_lot.py" --no-broken "$lot" "$disk/lot" >/dev/null
# Seconds of one run on a fresh copy of the lot in folder $1; the rest of
# the arguments go to morbelt-batch.
one_run() {
    local where=$1
    shift
    rm -rf "$where/run"
    cp -r "$disk/lot" "$where/run"
    sync
    local start=$EPOCHREALTIME
    "$batch" --quiet "$@" "$where/run" >"$where/out.txt" ||
        { echo "morbelt-batch failed:" >&2; tail -n 3 "$where/out.txt" >&2; exit 1; }
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median_of() {
    for _ in $(seq "$runs"); do one_run "$@"; done | median
}
for register in off on; do
    if [ "$register" = off ]; then
        args=(--no-history)
    else
        args=(--history "$disk/history.db")
    fi
    on_disk=$(median_of "$disk" "${args[@]}")
    args_shm=("${args[@]}")
    [ "$register" = on ] && args_shm=(--history "$shm/history.db")
    on_shm=$(median_of "$shm" "${args_shm[@]}")
    awk -v d="$on_disk" -v s="$on_shm" -v n="$lot" -v r="$register" 'BEGIN {
        printf "register %-3s  disk %7.3f s (%.3f ms/unit)  tmpfs %7.3f s (%.3f ms/unit)" \
               "  disk/tmpfs %.2f\n", r, d, 1000 * d / n, s, 1000 * s / n, d / s }'
done
