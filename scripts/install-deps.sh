#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks and the fuzzers need.
# Idempotent: when every package is present it does nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang lld ccache
  libcurl4-openssl-dev libjansson-dev libzstd-dev
  libboost-dev libboost-thread-dev libboost-chrono-dev libboost-system-dev
  libtbb-dev libhdf5-dev
  libfastrtps-dev fastddsgen
  googletest libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
