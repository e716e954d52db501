#!/usr/bin/env bash
# Runs every benchmark program; each prints its ratios against the baseline it runs beside it.
set -euo pipefail
build=${1:-build}
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2
done
