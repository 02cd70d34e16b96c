#!/usr/bin/env bash
# Installs whatever of the build's and the tests' Debian packages is missing.
# Safe to run again: it only asks apt for packages that are not installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ libgtest-dev
  clang libclang-rt-14-dev
  binutils-multiarch binutils-mips-linux-gnu binutils-mipsel-linux-gnu
  gcc-mips-linux-gnu gcc-mipsel-linux-gnu libc6-mips-cross
  libc6-dev-mips-cross libc6-dev-mipsel-cross
  qemu-user lld
  time python3 libmotif-dev libxmu-dev xvfb x11-apps x11-utils xdotool netpbm
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
