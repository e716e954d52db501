#!/usr/bin/env bash
# Runs every fuzz target for a short while from its committed seed corpus. New inputs go to a
# scratch folder so the committed corpus stays small; a crash fails the run and leaves the input.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for exe in "$build"/fuzz/*_fuzz; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe" _fuzz)
  seeds="$root/fuzz/corpus/$name"
  scratch=$(mktemp -d)
  echo "fuzzing $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/$name-" "$scratch" "$seeds" 2>"$build/fuzz/$name.log"; then
    tail -n 40 "$build/fuzz/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" || true
  fi
  rm -rf "$scratch"
done
exit $status
