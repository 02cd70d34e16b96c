#!/usr/bin/env bash
# Installs whatever of the build's and the tests' Debian packages is missing.
# Safe to run again: it only asks apt for packages that are not installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ libgtest-dev
  clang libclang-rt-14-dev
  binutils-multiarch binutils-mips-linux-gnu binutils-mipsel-linux-gnu
  gcc-mips-linux-gnu gcc-mipsel-linux-gnu libc6-mips-cross
  # C++ programs for the unwind and section-group tests
  g++-mips-linux-gnu g++-mipsel-linux-gnu
  libc6-dev-mips-cross libc6-dev-mipsel-cross
  qemu-user lld
  time python3 libmotif-dev libxmu-dev xvfb x11-apps x11-utils xdotool netpbm
  dpkg-dev
  # random C programs through the link editor, and their reducer
  csmith libcsmith-dev cvise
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

# The link editor's test over real code fetches a Debian source package with
# `apt-get source`, which needs a deb-src entry. Where apt has none, one is
# made from the machine's own binary entries (the same archives, suites and
# keys), and the source indexes are fetched. Without the network this only
# warns: that test then says it is skipped.
has_deb_src() {
  grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
    grep -qsE '^Types:.*\bdeb-src\b' /etc/apt/sources.list.d/*.sources
}
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
if ! has_deb_src; then
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $f != *-src.sources ]] || continue
    grep -qE '^Types:.*\bdeb\b' "$f" || continue
    echo "setup: adding source entries beside $f"
    grep -v '^#' "$f" | sed -E 's/^Types:.*/Types: deb-src/' | $SUDO tee "${f%.sources}-src.sources" > /dev/null
  done
  lists=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list || true)
  if [[ -n $lists ]]; then
    echo "setup: adding source entries for the lines of apt's lists"
    sed 's/^deb /deb-src /' <<< "$lists" | $SUDO tee /etc/apt/sources.list.d/setup-src.list > /dev/null
  fi
fi
if has_deb_src && ! compgen -G '/var/lib/apt/lists/*_Sources*' > /dev/null; then
  echo "setup: fetching apt's source indexes"
  $SUDO apt-get update -qq || echo "setup: apt-get update failed: no source packages can be fetched"
fi
