#!/usr/bin/env bash
# Installs the packages of the named groups of scripts/debian-packages.txt
# that are missing, or says which are missing and what they are for.
#
#   scripts/install-packages.sh [--require] GROUP...
#   scripts/install-packages.sh [--require] --all
#   scripts/install-packages.sh --list GROUP... | --all   (prints the names)
#
# Nothing happens when every package is installed. Otherwise, as root it runs
# apt-get, else sudo -n apt-get (never asking for a password): one apt-get
# update, then one apt-get install of what is missing. Where that cannot be
# done (no root, no sudo, no network, no Debian) it lists what is still missing
# and ends with status 0, so that a caller goes on without those packages;
# with --require it ends with status 1 instead.
set -euo pipefail

list="$(cd "$(dirname "$0")" && pwd)/debian-packages.txt"

require=no
print_only=no
groups=()
for argument in "$@"; do
    case $argument in
    --require) require=yes ;;
    --list) print_only=yes ;;
    --all) mapfile -t -O "${#groups[@]}" groups < <(sed -n 's/^\[\([a-z0-9-]*\)\].*/\1/p' "$list") ;;
    -*)
        echo "install-packages.sh: unknown option $argument" >&2
        exit 2
        ;;
    *) groups+=("$argument") ;;
    esac
done
if [ ${#groups[@]} -eq 0 ]; then
    echo "usage: scripts/install-packages.sh [--require] [--list] GROUP... | --all" >&2
    exit 2
fi

# "package<TAB>what it is for" for every package of the groups, in list order.
entries() {
    awk -v wanted=" $* " '
        /^[[:space:]]*(#|$)/ { next }
        /^\[/ {
            group = $0
            sub(/^\[/, "", group)
            sub(/\].*/, "", group)
            known[group] = 1
            next
        }
        index(wanted, " " group " ") {
            package = $1
            $1 = ""
            sub(/^[[:space:]]+/, "")
            print package "\t" $0
        }
        END {
            n = split(wanted, names, " ")
            for (i = 1; i <= n; i++) {
                if (!(names[i] in known)) {
                    print "install-packages.sh: no group [" names[i] "] in the package list" > "/dev/stderr"
                    exit 2
                }
            }
        }' "$list"
}

table=$(entries "${groups[@]}")
mapfile -t packages < <(cut -f1 <<<"$table")

if [ "$print_only" = yes ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

say() {
    echo "packages: $*"
}

have_dpkg=yes
command -v dpkg-query >/dev/null 2>&1 || have_dpkg=no

# The packages of the groups that dpkg does not list as installed.
missing_packages() {
    local package
    for package in "${packages[@]}"; do
        if [ "$have_dpkg" = no ] ||
            [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" != "ii " ]; then
            echo "$package"
        fi
    done
}

mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -eq 0 ]; then
    say "all ${#packages[@]} installed (${groups[*]})"
    exit 0
fi

# How to run apt-get here, if at all; why not otherwise.
apt=()
reason=
if [ "$have_dpkg" = no ] || ! command -v apt-get >/dev/null 2>&1; then
    reason="this is not a Debian system (no dpkg-query or apt-get); install the equivalents by hand"
elif [ "$(id -u)" -eq 0 ]; then
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
elif ! command -v sudo >/dev/null 2>&1; then
    reason="not root, and there is no sudo"
elif ! sudo -n apt-get --version >/dev/null 2>&1; then
    reason="not root, and sudo -n is not allowed (it would ask for a password)"
else
    apt=(sudo -n apt-get)
fi

if [ ${#apt[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    # An index that cannot be refreshed may still hold the packages.
    updated=yes
    "${apt[@]}" update -q --error-on=any || updated=no
    if ! "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"; then
        reason="apt-get install failed"
        if [ "$updated" = no ]; then
            reason="apt-get update and install failed (no network?)"
        fi
    fi
    mapfile -t missing < <(missing_packages)
fi

if [ ${#missing[@]} -eq 0 ]; then
    say "installed; all ${#packages[@]} present now (${groups[*]})"
    exit 0
fi

say "cannot install: ${reason:-apt-get left some out}"
say "missing, and what goes without them:"
for package in "${missing[@]}"; do
    awk -F'\t' -v p="$package" '$1 == p { printf "  %-20s %s\n", $1, $2 }' <<<"$table"
done
if [ "$require" = yes ]; then
    exit 1
fi
say "going on without them"
