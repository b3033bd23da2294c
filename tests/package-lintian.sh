#!/usr/bin/env bash
# Makes the Debian package of the build given and holds it to lintian: neither an error nor a warning.
# Skipped (status 77) where lintian is not installed.
set -euo pipefail
build=$1
command -v lintian >/dev/null || { echo "lintian is not installed: the package is not checked"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/quendral-zedi_*.deb)
lintian --fail-on error,warning "$deb" 2> >(grep -v "root privileges" >&2)
echo "lintian: $(basename "$deb") has neither an error nor a warning"
