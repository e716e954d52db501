#!/usr/bin/env bash
# Installs the driver, stripped, into a fresh prefix, builds a plain C client against the installed header
# with the C compiler, linked with -lHalqDsa alone, and runs it on a simulator started on an
# ephemeral loopback port.
#
#   RunCClient.sh BUILD-DIR C-COMPILER CLIENT-SOURCE SIMULATOR [SIMULATOR-OPTIONS [CLIENT-ARGUMENT...]]
#
# SIMULATOR-OPTIONS (split at blanks) follow the default options, so they may replace them; the
# client gets the resource first, then the CLIENT-ARGUMENTs.
set -euo pipefail
build=$1 cc=$2 source=$3 simulator=$4
shift 4
simOptions=${1:-}
[ $# -gt 0 ] && shift
work=$(mktemp -d)
sim=
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
"$cc" -std=c99 -pedantic -Wall -Wextra -Werror -I"$work/prefix/include" "$source" \
  -L"$work/prefix/lib" -lHalqDsa -Wl,-rpath,"$work/prefix/lib" -o "$work/client"

# shellcheck disable=SC2086
"$simulator" --hosts 1 --cards digitizer --address 127.0.0.1 --port 0 $simOptions >"$work/sim.out" &
sim=$!
for _ in $(seq 100); do
  grep -q '"url"' "$work/sim.out" 2>/dev/null && break
  sleep 0.1
done
url=$(grep -o '"url": *"[^"]*"' "$work/sim.out" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/')
[ -n "$url" ] || { echo "the simulator did not start"; exit 1; }
timeout 60 "$work/client" "TCPIP::$url::INSTR" "$@"
