# shellcheck shell=bash
# Sourced by the scripts that build a library for the Windows cross build from
# Debian's source package (scripts/build-windows-sqlite.sh,
# scripts/build-windows-libpq.sh). Debian ships neither library for Windows;
# its source packages, fetched with apt-get source at a pinned version, build
# them with the toolchain's own compiler.
#
#   library_source PACKAGE VERSION DIR  fetches and unpacks the source package
#                                       PACKAGE at exactly VERSION into DIR;
#                                       sets $source_tree
#   library_compiler                    sets $cc: the C compiler of
#                                       cmake/mingw-w64-x86_64.cmake
#   library_cache NAME VERSION FUNCTION [KEY-TEXT]
#                                       prints the cache folder of NAME at VERSION
#                                       for that compiler and KEY-TEXT (the build's
#                                       options), after FUNCTION WORK OUT has
#                                       built it into the folder OUT (WORK is
#                                       scratch space), unless an earlier run did
#
# The caller sets $script (its name, for messages) and runs with set -euo pipefail.
#
# The cache is ${MORBELT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/morbelt},
# outside the clone, so that every clone and CI run on a machine shares one
# build. A folder's name holds the pinned version and the toolchain's id: a new
# compiler, C runtime or set of build options is a new folder, never a stale
# library.

library_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
library_cache_root=${MORBELT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/morbelt}

# shellcheck disable=SC2154 # $script is the sourcing script's
library_fail() {
    echo "$script: $*" >&2
    exit 1
}

# shellcheck disable=SC2154
library_say() {
    echo "$script: $*" >&2
}

# library_as_root COMMAND...: as root, or through sudo -n (never asking for a
# password).
library_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo -n "$@"
    else
        library_fail "'$*' needs root (or sudo without a password)"
    fi
}

# The versions of source package $1 that apt offers, one a line.
library_source_versions() {
    apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u
}

# Whether apt has any deb-src entry (of any file or format).
library_has_deb_src() {
    # shellcheck disable=SC2016 # apt's own field syntax
    apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources
}

# Writes deb-src entries for the URIs, suites and components of every enabled
# deb entry, in files of this project's own beside them.
library_add_deb_src() {
    local dir=/etc/apt/sources.list.d stanzas lines
    # deb822 files: each stanza whose Types holds deb, as Types: deb-src, its
    # other fields (continuation lines, such as an inline key, included) kept.
    stanzas=$(find "$dir" -maxdepth 1 -name '*.sources' ! -name 'morbelt-deb-src.sources' \
        -exec awk '
            function flush() {
                if (types ~ /(^|[ \t])deb([ \t]|$)/ && enabled !~ /^[ \t]*(no|false|0)[ \t]*$/)
                    printf "Types: deb-src\n%s\n\n", fields
                types = ""; enabled = ""; fields = ""; field = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { if (field != "types" && field != "enabled") fields = fields "\n" $0; next }
            {
                field = tolower($0)
                sub(/:.*/, "", field)
                value = $0
                sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types") types = value
                else if (field == "enabled") enabled = value
                else fields = fields (fields == "" ? "" : "\n") $0
            }
            END { flush() }' {} +)
    # One-line entries: each deb line as deb-src.
    lines=$(find /etc/apt/sources.list "$dir" -maxdepth 1 -type f -name '*.list' \
        ! -name 'morbelt-deb-src.list' -exec sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' {} + \
        2>/dev/null || true)
    [ -n "$stanzas$lines" ] || library_fail "apt has no deb entries in /etc/apt to derive deb-src entries from"
    if [ -n "$stanzas" ]; then
        library_say "adding $dir/morbelt-deb-src.sources (deb-src for the suites of the deb entries)"
        printf '# Added by Morbelt'\''s scripts/windows-library.sh: Debian'\''s sources of the\n# libraries it builds for Windows.\n\n%s\n' \
            "$stanzas" | library_as_root tee "$dir/morbelt-deb-src.sources" >/dev/null
    fi
    if [ -n "$lines" ]; then
        library_say "adding $dir/morbelt-deb-src.list (deb-src for the suites of the deb lines)"
        printf '# Added by Morbelt'\''s scripts/windows-library.sh\n%s\n' "$lines" |
            library_as_root tee "$dir/morbelt-deb-src.list" >/dev/null
    fi
}

library_apt_update() {
    library_say "apt-get update"
    library_as_root apt-get update -q >&2 ||
        library_fail "apt-get update failed (no network?)"
}

library_source() {
    local package=$1 version=$2 dir=$3 offered log
    # One process at a time changes apt's configuration and lists.
    exec {library_apt_lock}>"$library_cache_root/apt.lock"
    flock "$library_apt_lock"
    if ! library_source_versions "$package" | grep -qxF "$version"; then
        if ! library_has_deb_src; then
            library_add_deb_src
        fi
        library_apt_update
    fi
    offered=$(library_source_versions "$package")
    if ! grep -qxF "$version" <<<"$offered"; then
        library_fail "apt offers no source of $package $version, the pinned version" \
            "(it offers: ${offered:-none}); if Debian has replaced it, pin the one it offers now"
    fi
    flock -u "$library_apt_lock"

    library_say "apt-get source $package=$version"
    log=$dir/apt-get-source.log
    # --only-source: the source package of that name, not that of a binary one.
    if ! (cd "$dir" && apt-get source -q --only-source "$package=$version") >"$log" 2>&1; then
        cat "$log" >&2
        library_fail "apt-get source $package=$version failed"
    fi
    source_tree=$(find "$dir" -mindepth 1 -maxdepth 1 -type d -name "$package-*" -print -quit)
    [ -n "$source_tree" ] || library_fail "apt-get source left no $package-* folder in $dir"
}

library_compiler() {
    cc=$(env -u MORBELT_WINDOWS_SQLITE cmake -P "$library_root/cmake/mingw_c_compiler.cmake") ||
        library_fail "no mingw-w64 C compiler (scripts/install-packages.sh windows installs it)"
}

# Sets $toolchain_id: the compiler's short version, then a hash of
# what it builds with ($toolchain_description: its full description, its
# Debian package's version, the mingw-w64 C runtime's, and the build's own
# KEY-TEXT).
library_toolchain() {
    local key_text=$1 package runtime
    package=$(dpkg-query -S "$(readlink -f "$cc")" 2>/dev/null | cut -d: -f1 | head -n 1)
    runtime=$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev 2>/dev/null || true)
    toolchain_description=$(
        "$cc" -v 2>&1
        echo "compiler package: ${package:-none} $(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)"
        echo "mingw-w64-x86-64-dev: ${runtime:-none}"
        echo "build: $key_text"
    )
    toolchain_id=gcc-$("$cc" -dumpfullversion)-$(sha256sum <<<"$toolchain_description" | cut -c1-12)
}

library_cache() {
    local name=$1 version=$2 build=$3 key_text=${4:-} folder
    mkdir -p "$library_cache_root"
    library_compiler
    library_toolchain "$key_text"
    folder=$library_cache_root/windows-$name-$version-$toolchain_id

    # One build of a folder at a time; a second run waits, then reuses it.
    exec {library_lock}>"$folder.lock"
    flock "$library_lock"
    if [ -e "$folder/build-info.txt" ]; then
        library_say "$name $version for $toolchain_id: cached in $folder"
        echo "$folder"
        return 0
    fi

    # What an interrupted build left; none is in use while the lock is held.
    rm -rf "$folder".building.*
    library_staging=$(mktemp -d "$folder.building.XXXXXX")
    trap 'rm -rf "$library_staging"' EXIT
    local staging=$library_staging
    mkdir "$staging/work" "$staging/out"
    local start=$SECONDS
    library_say "building $name $version with $cc into $folder"
    "$build" "$staging/work" "$staging/out"
    {
        echo "$name $version, built by $script in $((SECONDS - start)) s on $(date -u '+%Y-%m-%d %H:%M UTC')"
        echo
        echo "$toolchain_description"
    } >"$staging/out/build-info.txt"
    # Published in one rename: a folder that exists is complete.
    rm -rf "$folder"
    mv "$staging/out" "$folder"
    rm -rf "$staging"
    trap - EXIT
    library_say "$name $version built in $((SECONDS - start)) s"
    echo "$folder"
}
