#!/usr/bin/env bash
# Installs every package of scripts/debian-packages.txt that is missing (CI
# runs as root on a fresh Debian 12 machine), and a decimal-comma locale so
# that ParseReal.IgnoresTheUsersLocale runs rather than skips.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh --require --all
scripts/install-locale.sh --require
