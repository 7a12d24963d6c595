#!/usr/bin/env bash
# Builds the three packages from a clean clone of the committed sources (the
# package-linux and package-windows workflow presets), then uses each as its
# user would:
#  - the .deb, installed with dpkg -i: morbelt, morbelt-verify and
#    morbelt-batch from PATH convert and verify the example, and man renders
#    every manual page;
#  - the .tar.gz, unpacked: the same conversion from its bin/, and morbelt on
#    the full path of its example, as a drag and drop would give it;
#  - the .zip, unpacked: morbelt.exe, morbelt-verify.exe and morbelt-batch.exe
#    under wine, the same conversion; README, license and manuals are text
#    with CR LF line ends, every program has its manual, and every program and
#    DLL imports only Windows' own DLLs and those in the .zip; then what
#    Explorer's drag and drop gives morbelt-batch.exe: full paths of CRF files
#    and folders, one or several at once, in folders with and without a '.' in
#    their names.
# Every conversion's HEX must equal tests/driver/fixtures/PT4471.HEX byte for
# byte. dpkg -i needs root (CI runs as root); the package is removed again at
# the end unless it was installed before.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source .ci/wine-env.sh

work=$root/build/packages
fixture=$root/tests/driver/fixtures/PT4471.HEX
source_dir=$work/source
# The wine prefix stays from run to run; everything else is made afresh.
rm -rf "$source_dir" "$work/runs" "$work/unpacked"
mkdir -p "$work/runs" "$work/unpacked"

fail() {
    echo "packages.sh: $*" >&2
    exit 1
}

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "warning: uncommitted changes are not in the packages, which are built from HEAD" >&2
fi
echo "== clean clone of $(git rev-parse --short HEAD)"
git clone --quiet "$root" "$source_dir"

echo "== Linux packages"
(cd "$source_dir" && cmake --workflow --preset package-linux)
echo "== Windows package, with SQLite and libpq built for Windows (scripts/build-windows-sqlite.sh, scripts/build-windows-libpq.sh)"
MORBELT_WINDOWS_SQLITE=$("$source_dir/scripts/build-windows-sqlite.sh")
export MORBELT_WINDOWS_SQLITE
MORBELT_WINDOWS_LIBPQ=$("$source_dir/scripts/build-windows-libpq.sh")
export MORBELT_WINDOWS_LIBPQ
(cd "$source_dir" && cmake --workflow --preset package-windows)

version=$(awk -F= '/^CMAKE_PROJECT_VERSION:/ { print $2 }' \
    "$source_dir/build/package-linux/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in the package-linux cache"
tarball=$source_dir/build/package-linux/morbelt-$version-linux-$(uname -m).tar.gz
deb=$source_dir/build/package-linux/morbelt_${version}_$(dpkg --print-architecture).deb
zip=$source_dir/build/package-windows/morbelt-$version-windows-x86_64.zip
for package in "$tarball" "$deb" "$zip"; do
    [ -s "$package" ] || fail "missing $package"
    echo "built $(basename "$package")"
done

# A scratch directory holding the example pair, for one program's runs.
new_run_dir() {
    local dir
    dir=$(mktemp -d "$work/runs/$1.XXXXXX")
    cp "$root/examples/PT4471.CRF" "$root/examples/PT4471.CRT" "$dir/"
    echo "$dir"
}

# check_conversion LABEL DIR STATUS: the run in DIR ended with STATUS 0 and
# wrote the expected HEX file.
check_conversion() {
    [ "$3" -eq 0 ] || { cat "$2/console.txt" >&2; fail "$1: morbelt ended with status $3"; }
    cmp "$2/PT4471.HEX" "$fixture" || fail "$1: PT4471.HEX differs from the fixture"
    echo "$1: PT4471.HEX equals the fixture"
}

# check_batch LABEL DIR STATUS: morbelt-batch converted the example in DIR.
check_batch() {
    [ "$3" -eq 0 ] || { cat "$2/batch.txt" >&2; fail "$1: morbelt-batch ended with status $3"; }
    cmp "$2/PT4471.HEX" "$fixture" || fail "$1: PT4471.HEX differs from the fixture"
    grep -Eq "^1 unit: 1 converted( and verified)?, 0 failed, 0 skipped" "$2/batch.txt" ||
        { cat "$2/batch.txt" >&2; fail "$1: morbelt-batch did not sum up one converted unit"; }
    echo "$1: morbelt-batch converted the example"
}

# check_verified LABEL DIR STATUS: morbelt-verify's output in DIR passed it.
check_verified() {
    [ "$3" -eq 0 ] || { cat "$2/verify.txt" >&2; fail "$1: morbelt-verify ended with status $3"; }
    grep -q "^PT4471.HEX: verified" "$2/verify.txt" ||
        { cat "$2/verify.txt" >&2; fail "$1: morbelt-verify did not say verified"; }
    echo "$1: morbelt-verify PT4471.HEX PT4471 verified it"
}

# check_version LABEL TEXT: the --version line carries the project version.
check_version() {
    [ "$(printf '%s' "$2" | tr -d '\r')" = "morbelt-verify $version" ] ||
        fail "$1: morbelt-verify --version printed '$2', expected 'morbelt-verify $version'"
}

echo "== .deb: metadata"
dpkg-deb --info "$deb"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: ${depends:-(none)}"
contents=$(dpkg-deb --contents "$deb" | awk '{ print $NF }')
for path in ./usr/bin/morbelt ./usr/bin/morbelt-verify ./usr/bin/morbelt-batch \
    ./usr/share/doc/morbelt/LICENSE \
    ./usr/share/doc/morbelt/examples/PT4471.CRF ./usr/share/doc/morbelt/examples/PT4471.CRT; do
    grep -qx "$path" <<<"$contents" || fail ".deb lacks $path"
done
# Every program comes with its manual page.
for program in $(sed -n 's#^\./usr/bin/##p' <<<"$contents"); do
    grep -qx "./usr/share/man/man1/$program.1.gz" <<<"$contents" ||
        fail ".deb lacks the manual page of $program"
done

echo "== .deb: dpkg -i"
installed_before=no
if dpkg-query -W -f='${Status}' morbelt 2>/dev/null | grep -q "install ok installed"; then
    installed_before=yes
fi
cleanup() {
    wine_stop
    if [ "$installed_before" = no ]; then
        dpkg -r morbelt >/dev/null 2>&1 || true
    fi
}
trap cleanup EXIT
dpkg -i "$deb"
[ "$(command -v morbelt)" = /usr/bin/morbelt ] || fail "morbelt on PATH is $(command -v morbelt)"
[ "$(command -v morbelt-verify)" = /usr/bin/morbelt-verify ] ||
    fail "morbelt-verify on PATH is $(command -v morbelt-verify)"

dir=$(new_run_dir deb)
status=0
(cd "$dir" && morbelt PT4471 </dev/null >console.txt 2>&1) || status=$?
check_conversion ".deb morbelt" "$dir" "$status"
status=0
(cd "$dir" && morbelt-verify PT4471.HEX PT4471 </dev/null >verify.txt 2>&1) || status=$?
check_verified ".deb morbelt-verify" "$dir" "$status"
check_version ".deb" "$(morbelt-verify --version </dev/null)"
dir=$(new_run_dir deb-batch)
status=0
(cd "$dir" && morbelt-batch --verify . </dev/null >batch.txt 2>&1) || status=$?
check_batch ".deb morbelt-batch" "$dir" "$status"

echo "== .deb: manual pages"
# Minimal Debian images tell dpkg to leave manual pages out
# (path-exclude=/usr/share/man/* in /etc/dpkg/dpkg.cfg.d/). Where that keeps
# an installed page away, man renders the package's file instead.
man_excluded() {
    cat /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d/* 2>/dev/null |
        grep -Eq '^[[:space:]]*path-exclude[[:space:]=]+/usr/share/man'
}
unpacked_deb=$work/unpacked/deb
for page in morbelt morbelt-verify morbelt-batch; do
    installed=/usr/share/man/man1/$page.1.gz
    if [ -e "$installed" ]; then
        how="man $page"
        [ "$(man -w "$page")" = "$installed" ] ||
            fail "man $page finds $(man -w "$page"), not the installed $installed"
        text=$(man --warnings -P cat "$page" 2>"$work/runs/man.err") ||
            { cat "$work/runs/man.err" >&2; fail "man $page failed"; }
    elif man_excluded; then
        [ -d "$unpacked_deb" ] || dpkg-deb -x "$deb" "$unpacked_deb"
        how="man -l (dpkg excludes /usr/share/man on this system)"
        text=$(man --warnings -P cat -l "$unpacked_deb$installed" 2>"$work/runs/man.err") ||
            { cat "$work/runs/man.err" >&2; fail "man -l $page failed"; }
    else
        fail "dpkg -i did not install $installed"
    fi
    [ ! -s "$work/runs/man.err" ] || { cat "$work/runs/man.err" >&2; fail "$how: warnings"; }
    grep -q "^NAME" <<<"$text" || fail "$how: no NAME section"
    grep -Eq "^ +$page +- " <<<"$text" || fail "$how: no '$page - ...' line"
    grep -q "Morbelt $version" <<<"$text" || fail "$how: footer lacks 'Morbelt $version'"
    echo "$how: renders, $(wc -l <<<"$text") lines"
done

# check_top_folder LABEL ARCHIVE_LISTING NAME: the archive holds one top folder,
# NAME, without a '.' that morbelt would cut a full path at.
check_top_folder() {
    local tops
    tops=$(sed 's#^\./##; s#/.*##' <<<"$2" | sort -u)
    [ "$tops" = "$3" ] || fail "$1: top folders are '$tops', expected '$3'"
    [[ $3 != *.* ]] || fail "$1: the top folder $3 holds a '.'"
}

echo "== .tar.gz"
check_top_folder ".tar.gz" "$(tar -tzf "$tarball")" morbelt
tar -xzf "$tarball" -C "$work/unpacked"
top=$work/unpacked/morbelt
for path in bin/morbelt bin/morbelt-verify bin/morbelt-batch share/doc/morbelt/LICENSE; do
    [ -e "$top/$path" ] || fail ".tar.gz lacks $path"
done
for program in "$top"/bin/*; do
    [ -e "$top/share/man/man1/$(basename "$program").1.gz" ] ||
        fail ".tar.gz lacks the manual page of $(basename "$program")"
done
dir=$(new_run_dir tgz)
status=0
(cd "$dir" && "$top/bin/morbelt" PT4471 </dev/null >console.txt 2>&1) || status=$?
check_conversion ".tar.gz morbelt" "$dir" "$status"

# The example converted where it was unpacked, named by its full path, in a
# folder whose path holds no other '.'.
dotless=$(mktemp -d /tmp/morbeltpkgXXXXXX)
trap 'cleanup; rm -rf "$dotless"' EXIT
tar -xzf "$tarball" -C "$dotless"
example_dir=$dotless/morbelt/share/doc/morbelt/examples
status=0
(cd "$dotless" && "$dotless/morbelt/bin/morbelt" "$example_dir/PT4471.CRF" </dev/null \
    >"$example_dir/console.txt" 2>&1) || status=$?
check_conversion ".tar.gz morbelt on the example's full path" "$example_dir" "$status"

echo "== .zip"
check_top_folder ".zip" "$(cmake -E tar tf "$zip")" Morbelt
(cd "$work/unpacked" && cmake -E tar xf "$zip")
top=$work/unpacked/Morbelt
# Every line, the last included, ends in CR LF.
crlf_text() {
    [ -s "$1" ] || fail ".zip: $1 is missing or empty"
    [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] || fail ".zip: $1 does not end in CR LF"
    ! grep -q $'[^\r]$\|^$' "$1" || fail ".zip: $1 has a line without CR LF"
}
for path in morbelt.exe morbelt-verify.exe morbelt-batch.exe libpq.dll examples/PT4471.CRF \
    examples/PT4471.CRT; do
    [ -s "$top/$path" ] || fail ".zip lacks $path"
done
cmp "$top/examples/PT4471.CRF" "$root/examples/PT4471.CRF"
cmp "$top/examples/PT4471.CRT" "$root/examples/PT4471.CRT"
crlf_text "$top/README.txt"
crlf_text "$top/LICENSE.txt"
for exe in "$top"/*.exe; do
    manual=$top/manuals/$(basename "$exe" .exe).txt
    crlf_text "$manual"
    grep -q "^SYNOPSIS" "$manual" || fail ".zip: $manual has no SYNOPSIS"
done
unrendered=$(find "$top" -name '*.[1-9]' -o -name '*.[1-9].gz')
[ -z "$unrendered" ] || fail ".zip holds manual page sources: $unrendered"
echo ".zip: programs, README.txt, LICENSE.txt, manuals and examples as expected"

# On a Windows machine with nothing installed, a program finds only Windows'
# own DLLs and those beside it: every DLL that a program or a DLL of the .zip
# imports is one of them (SQLite is linked in; libpq.dll is beside them).
windows_dlls=" kernel32.dll msvcrt.dll advapi32.dll user32.dll shell32.dll ole32.dll ws2_32.dll secur32.dll bcrypt.dll crypt32.dll "
for module in "$top"/*.exe "$top"/*.dll; do
    [ -e "$module" ] || continue
    imports=$(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$imports" ] || fail ".zip: objdump found no imports in $(basename "$module")"
    for dll in $imports; do
        lower=${dll,,}
        [[ $windows_dlls == *" $lower "* ]] || [ -n "$(find "$top" -maxdepth 1 -iname "$dll")" ] ||
            fail ".zip: $(basename "$module") needs $dll, which is neither Windows' own nor in the .zip"
    done
    echo ".zip: $(basename "$module") imports ${imports//$'\n'/ }"
done

wine_start "$work/wine-prefix"
dir=$(new_run_dir zip)
status=0
(cd "$dir" && "$wine" "$top/morbelt.exe" PT4471 </dev/null >console.txt 2>&1) || status=$?
check_conversion ".zip morbelt.exe" "$dir" "$status"
status=0
(cd "$dir" && "$wine" "$top/morbelt-verify.exe" PT4471.HEX PT4471 </dev/null >verify.txt 2>&1) ||
    status=$?
check_verified ".zip morbelt-verify.exe" "$dir" "$status"
check_version ".zip" "$("$wine" "$top/morbelt-verify.exe" --version </dev/null)"
dir=$(new_run_dir zip-batch)
status=0
(cd "$dir" && "$wine" "$top/morbelt-batch.exe" --verify . </dev/null >batch.txt 2>&1) || status=$?
check_batch ".zip morbelt-batch.exe" "$dir" "$status"

# As a technician with the zip and nothing else: unpacked in a folder, the
# example dragged onto morbelt.exe (its full Windows path as the argument),
# then the examples folder dropped onto morbelt-batch.exe.
(cd "$dotless" && cmake -E tar xf "$zip")
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}
example_dir=$dotless/Morbelt/examples
status=0
(cd "$dotless/Morbelt" && "$wine" "$dotless/Morbelt/morbelt.exe" \
    "$(windows_path "$example_dir/PT4471.CRF")" </dev/null >"$dotless/console.txt" 2>&1) ||
    status=$?
cp "$dotless/console.txt" "$example_dir/console.txt"
check_conversion ".zip morbelt.exe on the example's full path" "$example_dir" "$status"
rm "$example_dir/PT4471.HEX" "$example_dir/PT4471.LOG"
status=0
(cd "$dotless/Morbelt" && "$wine" "$dotless/Morbelt/morbelt-batch.exe" \
    "$(windows_path "$example_dir")" </dev/null >"$example_dir/batch.txt" 2>&1) || status=$?
check_batch ".zip morbelt-batch.exe on the examples folder's full path" "$example_dir" "$status"

# What else a technician drops onto morbelt-batch.exe in Explorer, which hands
# over each item's full path: one CRF file; a CRF and a folder at once; and
# both in folders whose names hold a '.', as under C:\Users\first.last\.
# drop LABEL SUMMARY ITEM...: morbelt-batch.exe on the items' Windows paths
# ended with status 0 and printed SUMMARY (the units converted); every folder
# holding a dropped item (or dropped itself) then has the fixture's HEX.
drop() {
    local label=$1 summary=$2 item folder status=0
    shift 2
    local paths=()
    for item in "$@"; do
        paths+=("$(windows_path "$item")")
    done
    (cd "$dotless/Morbelt" && "$wine" "$dotless/Morbelt/morbelt-batch.exe" "${paths[@]}" \
        </dev/null >"$dotless/drop.txt" 2>&1) || status=$?
    [ "$status" -eq 0 ] ||
        { cat "$dotless/drop.txt" >&2; fail "$label: morbelt-batch ended with status $status"; }
    grep -q "^$summary" "$dotless/drop.txt" ||
        { cat "$dotless/drop.txt" >&2; fail "$label: no summary '$summary'"; }
    for item in "$@"; do
        folder=$item
        [ -d "$folder" ] || folder=$(dirname "$item")
        cmp "$folder/PT4471.HEX" "$fixture" || fail "$label: $folder/PT4471.HEX differs from the fixture"
        rm -f "$folder/PT4471.HEX" "$folder/PT4471.LOG"
    done
    echo "$label: $summary"
}
rm "$example_dir/PT4471.HEX" "$example_dir/PT4471.LOG"
drop ".zip morbelt-batch.exe on the example CRF's full path" \
    "1 unit: 1 converted, 0 failed, 0 skipped" "$example_dir/PT4471.CRF"
dotted=$dotless/first.last
mkdir -p "$dotted/lot.7" "$dotted/lot.8"
cp "$example_dir/PT4471.CRF" "$example_dir/PT4471.CRT" "$dotted/lot.7/"
cp "$example_dir/PT4471.CRF" "$example_dir/PT4471.CRT" "$dotted/lot.8/"
drop ".zip morbelt-batch.exe on a CRF's full path in first.last\\lot.7" \
    "1 unit: 1 converted, 0 failed, 0 skipped" "$dotted/lot.7/PT4471.CRF"
drop ".zip morbelt-batch.exe on the folder first.last\\lot.7" \
    "1 unit: 1 converted, 0 failed, 0 skipped" "$dotted/lot.7"
drop ".zip morbelt-batch.exe on a CRF of first.last\\lot.7 and the folder first.last\\lot.8 at once" \
    "2 units: 2 converted, 0 failed, 0 skipped" "$dotted/lot.7/PT4471.CRF" "$dotted/lot.8"

echo "packages: .tar.gz, .deb and .zip of morbelt $version built, installed and checked"
