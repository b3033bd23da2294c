#!/usr/bin/env bash
# Builds the program alone, for /usr, and makes a Debian package of it:
# build-package/quendral-zedi_<version>_<arch>.deb, which `apt-get install ./<file>` installs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build_dir=build-package
cmake -S . -B "$build_dir" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build_dir"
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/quendral-zedi_*.deb
