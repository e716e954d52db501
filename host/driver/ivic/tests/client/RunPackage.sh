#!/usr/bin/env bash
# Installs the driver into a fresh prefix and builds a client as a user's build finds the driver:
# with `cc $(pkg-config --cflags --libs halqdsa)` and as a CMake project that says
# `find_package(HalqDsa)` and links HalqDsa::HalqDsa. Runs both, and the installed programs' help, on
# the installed simulator, started on an ephemeral loopback port.
#
#   RunPackage.sh BUILD-DIR C-COMPILER CLIENT-SOURCE
set -euo pipefail
build=$1 cc=$2 source=$3
work=$(mktemp -d)
# shellcheck source=StartSimulator.sh
source "$(dirname "$0")/StartSimulator.sh"
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in halqdsa-probe halqdsa-acquire halqdsa-ivic-acquire halqdsa-sim; do
  "$prefix/bin/$program" --help >/dev/null || { echo "the installed $program does not run"; exit 1; }
done

# shellcheck disable=SC2046
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror "$source" \
  $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags --libs halqdsa) -o "$work/pkg-config-client"

mkdir "$work/project"
cp "$source" "$work/project/client.c"
cat >"$work/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(client C)
find_package(HalqDsa 0.1 REQUIRED)
add_executable(client client.c)
target_link_libraries(client PRIVATE HalqDsa::HalqDsa)
PROJECT
cmake -S "$work/project" -B "$work/project/build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/project/build" >/dev/null

StartSimulator "$work" "$prefix/bin/halqdsa-sim"
for client in "$work/pkg-config-client" "$work/project/build/client"; do
  echo "${client#"$work"/}:"
  timeout 60 "$client" "TCPIP::$url::INSTR"
done
