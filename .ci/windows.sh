#!/usr/bin/env bash
# Windows build: cross-compiles with mingw-w64 and runs the whole test suite
# under wine through CTest (the "windows" workflow preset).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="$PWD/build/windows"
mkdir -p "$build_dir"

first_of() {
    local candidate
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}
# Debian's wine64 package alone puts its loader and server under /usr/lib/wine;
# the wine package adds launchers on PATH.
wine=$(first_of wine wine64 /usr/lib/wine/wine64) || {
    echo "windows.sh: wine not found; install wine64" >&2
    exit 1
}
wineserver=$(first_of wineserver /usr/lib/wine/wineserver /usr/lib/wine/wineserver64) || {
    echo "windows.sh: wineserver not found; install wine64" >&2
    exit 1
}

# A prefix of this tree's own, made afresh in a fresh clone: nothing is kept
# outside the clone and no other prefix's state leaks in.
export WINEPREFIX="$build_dir/wine-prefix"
mkdir -p "$WINEPREFIX"
export WINESERVER="$wineserver"
export WINEDEBUG=-all
# Headless: no display to look for, no offer to install wine's .NET and HTML
# engines (a dialog nobody can answer), no desktop menu entries under $HOME.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"

stop_wine() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}
# A server left by an interrupted run of this prefix would not be persistent.
stop_wine
trap stop_wine EXIT

# One server and one set of wine's background services for the whole run.
# Without it every test .exe starts them anew, and CTest waits for them to let
# go of its output pipe when the server times out, some seconds per test.
"$wineserver" -p
echo "== wine prefix $WINEPREFIX"
start=$SECONDS
if ! timeout 300 "$wine" wineboot --init </dev/null >"$build_dir/wineboot.log" 2>&1; then
    cat "$build_dir/wineboot.log" >&2
    echo "windows.sh: wineboot failed or timed out" >&2
    exit 1
fi
echo "wine prefix ready in $((SECONDS - start)) s"

echo "== Windows build (mingw-w64), tests under wine"
cmake --workflow --preset windows
