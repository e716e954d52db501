#!/usr/bin/env bash
# Starts the module simulator on loopback with two digitizer cards, lists the cards with the
# probe, runs one acquisition against them through the driver's C interface (the C program
# halqdsa-ivic-acquire) that also writes an HDF5 file, prints its summary and stops the simulator
# again.
#
#   scripts/demo.sh [BUILD-DIR] [ACQUIRE-OPTIONS...]   (default build, --records 100)
set -euo pipefail
build=${1:-build}
shift || true
[ $# -gt 0 ] || set -- --records 100
out=$(mktemp)
"$build/host/sim/halqdsa-sim" --hosts 1 --cards digitizer,digitizer --address 127.0.0.1 --port 0 >"$out" &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do
  [ -s "$out" ] && break
  sleep 0.1
done
url=$(grep -o '"url": *"[^"]*"' "$out" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/')
[ -n "$url" ] || { echo "the simulator did not start"; exit 1; }
echo "simulator on $url"
"$build/examples/halqdsa-probe" "TCPIP::$url::INSTR" common/model common/serial
echo
"$build/examples/halqdsa-ivic-acquire" "TCPIP::$url::INSTR" --hdf5 "$build/demo.h5" "$@"
