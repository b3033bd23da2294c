#!/usr/bin/env bash
# Compiles, without linking or running anything, every program source that a Windows build compiles:
# the .cpp files of platform/, app/, camera/, vacation/ and about/ except *_linux.cpp and *_posix.cpp.
# The mingw-w64 compiler checks their syntax and types against this machine's Qt 6 headers, so the
# Windows branches keep compiling. Prints one line per file and a summary; exits non-zero when any
# file does not compile or warns.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" >/dev/null; then
    echo "windows-check: $compiler not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
    exit 2
fi
qt=$(pkg-config --variable=includedir Qt6Core)
if [ ! -f "$qt/QtCore/qglobal.h" ]; then
    echo "windows-check: no Qt 6 headers under '$qt'" >&2
    exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# version.h as CMake's configure_file makes it from the project() line of CMakeLists.txt.
project_line=$(sed -nE 's/^project\(([A-Za-z0-9_]+) VERSION ([0-9]+)\.([0-9]+).*/\1 \2 \3/p' CMakeLists.txt)
read -r project_name version_major version_minor <<<"$project_line"
if [ -z "$version_minor" ]; then
    echo "windows-check: no project(NAME VERSION ...) line in CMakeLists.txt" >&2
    exit 2
fi
mkdir "$scratch/generated"
sed -e "s/@PROJECT_NAME@/$project_name/g" -e "s/@PROJECT_VERSION_MAJOR@/$version_major/g" \
    -e "s/@PROJECT_VERSION_MINOR@/$version_minor/g" \
    platform/forms/version.h.in >"$scratch/generated/version.h"
if grep -qE '@[A-Za-z0-9_]+@' "$scratch/generated/version.h"; then
    echo "windows-check: platform/forms/version.h.in uses a variable this script does not fill in:" >&2
    grep -nE '@[A-Za-z0-9_]+@' "$scratch/generated/version.h" >&2
    exit 2
fi

# libcurl's, SQLite's, libjpeg's and giflib's headers serve every platform, but they sit among this
# machine's C library headers, which must stay out of a Windows compile: only theirs are linked into a
# folder of their own.
mkdir "$scratch/libraries"
ln -s "$(pkg-config --variable=includedir libcurl)/curl" "$scratch/libraries/curl"
ln -s "$(pkg-config --variable=includedir sqlite3)/sqlite3.h" "$scratch/libraries/sqlite3.h"
for header in jpeglib.h jerror.h jmorecfg.h jconfig.h; do
    found=$(find /usr/include -maxdepth 2 -name "$header" | head -n 1)
    [ -n "$found" ] || { echo "windows-check: $header not found (libjpeg-dev)" >&2; exit 2; }
    ln -s "$found" "$scratch/libraries/$header"
done
found=$(find /usr/include -maxdepth 2 -name gif_lib.h | head -n 1)
[ -n "$found" ] || { echo "windows-check: gif_lib.h not found (libgif-dev)" >&2; exit 2; }
ln -s "$found" "$scratch/libraries/gif_lib.h"

# Qt detects the target from the compiler's own _WIN32; the definitions are those Qt 6 gives every
# program it builds for Windows that the compiler does not predefine under -std=c++20. The headers of
# Qt and the libraries are system headers, as in the CMake build: their warnings are theirs.
flags=(
    -std=c++20 -fsyntax-only
    -Wall -Wextra -Wpedantic -Werror
    -DUNICODE -D_UNICODE -DWIN32 -DWIN64
    -DQUENDRAL_DATA_FROM_BIN='"../share/quendral-zedi"'
    -I. -I"$scratch/generated"
    -isystem "$scratch/libraries"
    -isystem "$qt" -isystem "$qt/QtCore" -isystem "$qt/QtGui" -isystem "$qt/QtWidgets"
)

mapfile -t sources < <(find platform app camera vacation about -name '*.cpp' ! -name '*_linux.cpp' \
    ! -name '*_posix.cpp' | LC_ALL=C sort)
if [ ${#sources[@]} -eq 0 ]; then
    echo "windows-check: no sources found" >&2
    exit 2
fi

parallel=$(nproc)
echo "windows-check: ${#sources[@]} sources with $compiler, $parallel at a time"
start=$SECONDS
for i in "${!sources[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n
    done
    (
        status=0
        "$compiler" "${flags[@]}" "${sources[$i]}" >"$scratch/$i.log" 2>&1 || status=$?
        echo "$status" >"$scratch/$i.status"
    ) &
done
wait

failed=0
for i in "${!sources[@]}"; do
    if [ "$(cat "$scratch/$i.status")" -eq 0 ]; then
        echo "ok      ${sources[$i]}"
    else
        echo "FAILED  ${sources[$i]}"
        failed=$((failed + 1))
    fi
    sed 's/^/        /' "$scratch/$i.log"
done

elapsed=$((SECONDS - start))
if [ "$failed" -ne 0 ]; then
    echo "windows-check: $failed of ${#sources[@]} sources FAILED for Windows (${elapsed}s)"
    exit 1
fi
echo "windows-check: all ${#sources[@]} sources compile for Windows (${elapsed}s)"
