# Sourced by the CI scripts that run Windows programs under wine.
#
#   wine_start PREFIX   makes (or reuses) the wine prefix PREFIX and starts one
#                       persistent wine server for it; sets $wine, $wineserver
#   wine_stop           ends that server (call it on exit)
#
# Nothing is kept outside PREFIX, and no other prefix's state leaks in.

# Until wine_start has found them, wine_stop has nothing to stop.
wine=false
wineserver=true

wine_first_of() {
    local candidate
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}

wine_stop() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}

wine_start() {
    local prefix=$1
    # Debian's wine64 package alone puts its loader and server under
    # /usr/lib/wine; the wine package adds launchers on PATH.
    wine=$(wine_first_of wine wine64 /usr/lib/wine/wine64) || {
        echo "wine not found; install wine64" >&2
        return 1
    }
    wineserver=$(wine_first_of wineserver /usr/lib/wine/wineserver /usr/lib/wine/wineserver64) || {
        echo "wineserver not found; install wine64" >&2
        return 1
    }

    export WINEPREFIX=$prefix
    mkdir -p "$WINEPREFIX"
    export WINESERVER=$wineserver
    export WINEDEBUG=-all
    # Headless: no display to look for, no offer to install wine's .NET and
    # HTML engines (a dialog nobody can answer), no desktop menu entries under
    # $HOME.
    unset DISPLAY WAYLAND_DISPLAY
    export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"

    # A server left by an interrupted run of this prefix would not be persistent.
    wine_stop

    # One server and one set of wine's background services for the whole run.
    # Without it every .exe starts them anew, and CTest waits for them to let
    # go of its output pipe when the server times out, some seconds per test.
    "$wineserver" -p
    echo "== wine prefix $WINEPREFIX"
    local start=$SECONDS
    local log=$WINEPREFIX.wineboot.log
    if ! timeout 300 "$wine" wineboot --init </dev/null >"$log" 2>&1; then
        cat "$log" >&2
        echo "wineboot failed or timed out" >&2
        return 1
    fi
    echo "wine prefix ready in $((SECONDS - start)) s"
}
