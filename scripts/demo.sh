#!/usr/bin/env bash
# Starts the module simulator on loopback (two cards by default), runs the probe against it and
# stops the simulator again.
set -euo pipefail
build=${1:-build}
out=$(mktemp)
"$build/host/sim/halqdsa-sim" --hosts 1 --cards digitizer,mfunc --address 127.0.0.1 --port 0 >"$out" &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 50); do
  [ -s "$out" ] && break
  sleep 0.1
done
url=$(grep -o '"url": *"[^"]*"' "$out" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/')
[ -n "$url" ] || { echo "the simulator did not start"; exit 1; }
echo "simulator on $url"
"$build/examples/halqdsa-probe" "TCPIP::$url::INSTR"
