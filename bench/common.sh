# Shared by the bench scripts: sourced after they have set root and build.

# GNU time gives each run's user and system time.
if [ ! -x /usr/bin/time ]; then
    echo "== installing GNU time"
    sudo_cmd=
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd="sudo -n"
    fi
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends time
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
