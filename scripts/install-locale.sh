#!/usr/bin/env bash
# Generates the decimal-comma locale de_DE.UTF-8 that
# ParseReal.IgnoresTheUsersLocale needs, where it is missing. It is made from
# the package locales (group [locale] of scripts/debian-packages.txt, which
# scripts/install-packages.sh installs). As root it runs localedef, else
# sudo -n localedef (never asking for a password); where neither can be done
# it says so and ends with status 0, so that a caller goes on and the test
# skips with its reason; with --require it ends with status 1 instead.
#
#   scripts/install-locale.sh [--require]
set -euo pipefail

require=no
case ${1:-} in
--require) require=yes ;;
"") ;;
*)
    echo "usage: scripts/install-locale.sh [--require]" >&2
    exit 2
    ;;
esac

have_locale() {
    locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'
}

if have_locale; then
    echo "locale: de_DE.UTF-8 present"
    exit 0
fi

reason=
run=()
if ! command -v localedef >/dev/null 2>&1 || [ ! -e /usr/share/i18n/locales/de_DE ]; then
    reason="no localedef or no locale sources (package locales)"
elif [ "$(id -u)" -eq 0 ]; then
    run=(localedef)
elif command -v sudo >/dev/null 2>&1 && sudo -n localedef --help >/dev/null 2>&1; then
    run=(sudo -n localedef)
else
    reason="not root, and sudo -n is not allowed (it would ask for a password)"
fi

if [ ${#run[@]} -gt 0 ]; then
    echo "locale: generating de_DE.UTF-8"
    "${run[@]}" -i de_DE -f UTF-8 de_DE.UTF-8 || reason="localedef failed"
fi

if have_locale; then
    exit 0
fi
echo "locale: cannot generate de_DE.UTF-8: ${reason:-localedef left it out}"
echo "locale: ParseReal.IgnoresTheUsersLocale goes without it (it skips)"
if [ "$require" = yes ]; then
    exit 1
fi
