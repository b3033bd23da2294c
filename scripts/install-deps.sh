#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build, run and test needs is missing.
set -euo pipefail

packages=(
    g++ clang cmake ninja-build pkg-config clang-format
    g++-mingw-w64-x86-64-posix
    qt6-base-dev qt6-qpa-plugins libgl-dev
    libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev libjpeg-dev libgif-dev libssl-dev ca-certificates
    fonts-dejavu-core fonts-liberation
    xvfb xdotool x11-utils
    xdg-utils
    desktop-file-utils appstream man-db
    dpkg-dev file lintian
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
