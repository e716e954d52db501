#!/usr/bin/env bash
# Runs every fuzz target for a short while from its committed seed corpus, up to JOBS targets at
# once (each target is one process on one core). New inputs go to a scratch folder so the
# committed corpus stays small; a crash fails the run and leaves the input.
#
#   scripts/fuzz-smoke.sh [BUILD-DIR] [SECONDS] [JOBS]   (default build-asan, 20, nproc)
set -euo pipefail
build=${1:-build-asan}
seconds=${2:-20}
jobs=${3:-$(nproc)}
root=$(cd "$(dirname "$0")/.." && pwd)

# One target; its exit status goes to $build/fuzz/<name>.status for the summary below.
fuzz_one() {
  local exe=$1 name scratch status=0
  name=$(basename "$exe" _fuzz)
  scratch=$(mktemp -d)
  "$exe" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$name-" "$scratch" "$root/fuzz/corpus/$name" \
    2>"$build/fuzz/$name.log" || status=$?
  rm -rf "$scratch"
  echo "$status" >"$build/fuzz/$name.status"
}

targets=()
for exe in "$build"/fuzz/*_fuzz; do
  [ -x "$exe" ] && targets+=("$exe")
done
for exe in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "fuzzing $(basename "$exe" _fuzz) for ${seconds}s"
  rm -f "$build/fuzz/$(basename "$exe" _fuzz).status"
  fuzz_one "$exe" &
done
wait

status=0
for exe in "${targets[@]}"; do
  name=$(basename "$exe" _fuzz)
  if [ "$(cat "$build/fuzz/$name.status" 2>/dev/null || echo missing)" != 0 ]; then
    echo "== $name failed"
    tail -n 40 "$build/fuzz/$name.log"
    status=1
  else
    echo "$name: $(grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" || true)"
  fi
done
exit $status
