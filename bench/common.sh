# Shared by the bench scripts: sourced after they have set root and build.

# The [bench] packages of scripts/debian-packages.txt: the benchmark library,
# GNU time for each run's user and system time, and valgrind's callgrind for
# instruction counts. Installed where missing (as root, or with sudo -n);
# without them the scripts cannot run.
if ! "$root/scripts/install-packages.sh" --require bench; then
    echo "bench: needs the [bench] packages of scripts/debian-packages.txt (listed above);" \
        "install them, then run again" >&2
    exit 1
fi

# build_release TARGET...: the Release tree in $build, benchmarks on, tests off.
build_release() {
    echo "== configure and build (Release, benchmarks on, tests off)"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DMORBELT_BUILD_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" --target "$@"
}

# Order statistics of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
minimum() { sort -g | head -n 1; }
maximum() { sort -g | tail -n 1; }
