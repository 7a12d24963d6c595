#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++, Debug, so assertions are checked too). The asan presets make every
# report abort its test, so any report fails this script. The asan test preset
# leaves out the tests labelled no_sanitizers (the SHA-256 of an input of more
# than 512 MiB: seconds in the test command's build, minutes under the
# sanitizers); the default build runs them.
#
# MORBELT_SANITIZE_REPEAT runs each test up to that many times, until one run
# fails (default 1): more time, more chances for what depends on timing.
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=${MORBELT_SANITIZE_REPEAT:-1}

# A fresh tree: a cache configured with other flags would hide missing ones.
rm -rf build/asan
cmake --preset asan
cmake --build --preset asan
ctest --preset asan --repeat until-fail:"$repeat"
