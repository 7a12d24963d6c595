#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (g++). The asan presets make every report abort its test, so any report fails
# this script.
set -euo pipefail
cd "$(dirname "$0")/.."

# A fresh tree: a cache configured with other flags would hide missing ones.
rm -rf build/asan
cmake --workflow --preset asan
