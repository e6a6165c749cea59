#!/usr/bin/env bash
# Installs the Debian packages that Setwright needs to build, test and run.
# Does nothing slow when they are all there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libzip-dev zlib1g-dev libexpat1-dev libxml2-dev liblzma-dev libzstd-dev libdeflate-dev xz-utils
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth zip unzip desktop-file-utils
    clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
