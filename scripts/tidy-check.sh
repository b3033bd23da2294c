#!/usr/bin/env bash
# Runs clang-tidy, with the checks of .clang-tidy, over every program source that the given build
# folder (default: build) compiles: the .cpp files of about/, app/, camera/, platform/ and vacation/.
# The build must have been configured (it writes compile_commands.json) and built, so the headers
# CMake generates exist. Any finding fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
tidy=${CLANG_TIDY:-clang-tidy}
if ! command -v "$tidy" >/dev/null; then
    echo "tidy-check: $tidy not found (Debian package clang-tidy)" >&2
    exit 2
fi
if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "tidy-check: no $build_dir/compile_commands.json; build first (scripts/build.sh $build_dir)" >&2
    exit 2
fi

# Only the sources this platform's build compiles: the *_win.cpp files have no compile command here.
mapfile -t sources < <(git ls-files 'about/*.cpp' 'app/*.cpp' 'camera/*.cpp' 'platform/*.cpp' 'vacation/*.cpp' |
    grep -v '_win\.cpp$')
if [ ${#sources[@]} -eq 0 ]; then
    echo "tidy-check: no sources found" >&2
    exit 2
fi
if printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$(nproc)" "$tidy" -p "$build_dir" --quiet --warnings-as-errors='*' \
        2> >(grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2); then
    echo "tidy-check: ${#sources[@]} files pass .clang-tidy"
else
    echo "tidy-check: clang-tidy reported findings (above)" >&2
    exit 1
fi
