#!/usr/bin/env bash
# Builds libpq, PostgreSQL's client library, for the Windows cross build: a
# DLL, its import library and its headers from Debian's source package
# postgresql-15 at the pinned version, compiled by the toolchain's mingw-w64
# compiler. The DLL goes beside the programs: a static libpq would clash with
# the static C++ runtime's winpthreads (both define pthread_mutex_lock).
#
#   scripts/build-windows-libpq.sh
#
# Prints the folder (bin/libpq.dll, lib/libpq.dll.a, include/libpq-fe.h and
# the headers it includes, build-info.txt) as its one line of output. The
# folder is in the cache outside the clone (scripts/windows-library.sh), so a
# second run on the machine reuses it.
#
# This libpq has no TLS (--without-openssl): on Windows, sslmode=require is
# refused by libpq itself. It needs only Windows' own DLLs.
#
# Needs the [windows] packages of scripts/debian-packages.txt (installed here
# where missing), root or sudo -n for a deb-src entry and apt-get update where
# apt has no source of the pinned version, and the network for apt-get source.
set -euo pipefail
script="build-windows-libpq.sh" # for the messages of windows-library.sh
# shellcheck source=scripts/windows-library.sh
source "$(dirname "$0")/windows-library.sh"

# The version of the machine's own libpq5 (Debian 12); a new one is pinned
# here, and builds a new cache folder.
version=15.18-0+deb12u1

# Only what a client needs: no line editing, compression, ICU or TLS, none of
# which Debian builds for Windows.
configure_options=(
    --host=x86_64-w64-mingw32
    --without-readline
    --without-zlib
    --without-icu
    --without-openssl
)

"$library_root/scripts/install-packages.sh" --require windows >&2

# build WORK OUT: configure for Windows, then libpq alone.
build() {
    local work=$1 out=$2 log start
    library_source postgresql-15 "$version" "$work"
    mkdir "$work/build"
    log=$work/configure.log
    start=$SECONDS
    library_say "configure ${configure_options[*]} CC=$(basename "$cc")"
    if ! (cd "$work/build" && "$source_tree/configure" "${configure_options[@]}" CC="$cc") \
        >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        library_fail "configure failed (the whole log: $log)"
    fi
    library_say "configured in $((SECONDS - start)) s; make -C src/interfaces/libpq"
    log=$work/make.log
    start=$SECONDS
    if ! make -C "$work/build/src/interfaces/libpq" -j4 >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        library_fail "libpq did not build (the whole log: $log)"
    fi
    library_say "libpq built in $((SECONDS - start)) s"

    local built=$work/build/src/interfaces/libpq
    mkdir -p "$out/bin" "$out/lib" "$out/include"
    cp "$built/libpq.dll" "$out/bin/"
    # PostgreSQL names the DLL's import library libpq.a; as libpq.dll.a it is
    # what a linker and find_library take for the DLL's.
    cp "$built/libpq.a" "$out/lib/libpq.dll.a"
    cp "$source_tree/src/interfaces/libpq/libpq-fe.h" "$source_tree/src/interfaces/libpq/libpq-events.h" \
        "$source_tree/src/include/postgres_ext.h" "$work/build/src/include/pg_config_ext.h" \
        "$out/include/"
    cp "$source_tree/COPYRIGHT" "$out/"
    cp "$source_tree/debian/copyright" "$out/copyright"
}

library_cache libpq "$version" build "${configure_options[*]}"
