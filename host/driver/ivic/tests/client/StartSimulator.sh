# Sourced by the client scripts: StartSimulator WORK SIMULATOR [OPTION...] starts the simulator on an
# ephemeral loopback port with one digitizer (the OPTIONs follow the defaults, so they may replace
# them), sets `sim` to its process and `url` to its address, and stops it when the script exits,
# removing WORK.
sim=
url=
StopSimulator() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  rm -rf "$work"
}
StartSimulator() {
  work=$1 simulator=$2
  shift 2
  trap StopSimulator EXIT
  "$simulator" --hosts 1 --cards digitizer --address 127.0.0.1 --port 0 "$@" >"$work/sim.out" &
  sim=$!
  for _ in $(seq 100); do
    grep -q '"url"' "$work/sim.out" 2>/dev/null && break
    sleep 0.1
  done
  url=$(grep -o '"url": *"[^"]*"' "$work/sim.out" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/')
  [ -n "$url" ] || { echo "the simulator did not start"; exit 1; }
}
