#!/usr/bin/env bash
# Installs the driver, stripped, into a fresh prefix, builds a plain C client against the installed header
# with the C compiler (a .cpp client as C++20 with the C++ compiler given instead), linked with
# -lHalqDsa alone, and runs it on a simulator started on an ephemeral loopback port.
#
#   RunCClient.sh BUILD-DIR COMPILER CLIENT-SOURCE SIMULATOR [SIMULATOR-OPTIONS [CLIENT-ARGUMENT...]]
#
# SIMULATOR-OPTIONS (split at blanks) follow the default options, so they may replace them; the
# client gets the resource first, then the CLIENT-ARGUMENTs.
set -euo pipefail
build=$1 cc=$2 source=$3 simulator=$4
shift 4
simOptions=${1:-}
[ $# -gt 0 ] && shift
work=$(mktemp -d)
# shellcheck source=StartSimulator.sh
source "$(dirname "$0")/StartSimulator.sh"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
standard=-std=c99
case "$source" in *.cpp) standard=-std=c++20 ;; esac
"$cc" "$standard" -pedantic -Wall -Wextra -Werror -I"$work/prefix/include" "$source" \
  -L"$work/prefix/lib" -lHalqDsa -Wl,-rpath,"$work/prefix/lib" -o "$work/client"

# shellcheck disable=SC2086
StartSimulator "$work" "$simulator" $simOptions
timeout 60 "$work/client" "TCPIP::$url::INSTR" "$@"
