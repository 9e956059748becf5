#!/usr/bin/env bash
# Installs the Debian packages Quillet needs to build and test, and only those missing.
# Safe to run again; uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake
  ninja-build
  g++
  libgtest-dev
  libgmock-dev
  libgif-dev
  clang
  libclang-rt-14-dev
  ghostscript
  netpbm
  time
  coreutils
  libgraphicsmagick1-dev
  graphicsmagick
  imagemagick
  libbenchmark-dev
  libncurses-dev
  tmux
  qt6-base-dev
  libcups2-dev
  libcupsimage2-dev
  cups
  cups-daemon
  cups-client
  cups-filters
  cups-ppdc
  fonts-dejavu-core
  libpappl-dev
  cups-ipp-utils
  chromium
  chromium-driver
  python3
  python3-minimal
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
