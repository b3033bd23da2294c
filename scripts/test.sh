#!/usr/bin/env bash
# Installs what is missing, checks the sources' layout, builds, and runs the whole test suite twice:
# in a normal build with GCC, then in a clang build with the address and undefined-behaviour
# sanitizers. Between the two, the program's sources are checked to compile for Windows and, when
# clang-tidy is installed, against .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/format-check.sh

jobs=$(nproc)
scripts/build.sh build -DQUENDRAL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/windows-check.sh
if command -v clang-tidy >/dev/null; then
    scripts/tidy-check.sh build
else
    echo "test: clang-tidy not installed, the .clang-tidy check is skipped"
fi

# The sanitizers run in a clang build rather than a GCC one: clang's undefined-behaviour sanitizer
# also stops on arithmetic on a null pointer, which GCC's lets pass, clang warns of things GCC does
# not, and a third whole build would take this run past 20 minutes on two processors. A GCC build
# with them is still -DQUENDRAL_SANITIZE=ON without the compiler choice.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/build.sh build-clang-sanitize -DCMAKE_CXX_COMPILER=clang++ -DQUENDRAL_WERROR=ON -DQUENDRAL_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-clang-sanitize --output-on-failure -j "$jobs"
