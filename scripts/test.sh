#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout, builds, and runs the whole test suite twice:
# in a normal build and in a build with the address and undefined-behaviour sanitizers. Between the
# two, the program's sources are checked to compile for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/format-check.sh

jobs=$(nproc)
scripts/build.sh build -DQUENDRAL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/windows-check.sh

scripts/build.sh build-sanitize -DQUENDRAL_WERROR=ON -DQUENDRAL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
