#!/usr/bin/env bash
# Installs what is missing, then builds every program, test and benchmark
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs all tests with
# ctest (scripts/sanitize.sh). The benchmarks are compiled so that they keep
# building, not run: they are measured in the plain build (scripts/build.sh).
# First it checks that the C++ files follow .clang-format (scripts/check_format.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/check_format.sh"
bash "$root/scripts/sanitize.sh"
