#!/usr/bin/env bash
# What the build costs: builds TARGET from scratch in its own tree, without the compiler cache, with
# every compile measured (wall seconds, peak memory), then prints the slowest and the largest
# translation units and the compile seconds per folder. Parallel compiles slow each other: for
# figures that compare across machines, run with JOBS=1 on a quiet machine (hours for halq_tests).
#   bash scripts/build-cost.sh [BUILD_DIR] [TARGET] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-cost}
target=${2:-halq_tests}
jobs=${3:-$(nproc)}
launcher="$PWD/scripts/measure-compile.py"

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >/dev/null
log="$PWD/$dir/compile-cost.tsv"
: >"$log"
start=$(date +%s)
HALQ_BUILD_COST_LOG="$log" HALQ_SOURCE_DIR="$PWD" CCACHE_DISABLE=1 \
  cmake --build "$dir" -j "$jobs" --target "$target" --clean-first >/dev/null
wall=$(( $(date +%s) - start ))

python3 - "$log" "$wall" "$jobs" <<'PY'
import collections
import sys

log, wall, jobs = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = []
for line in open(log):
    seconds, kib, source = line.rstrip("\n").split("\t")
    rows.append((float(seconds), int(kib) / 1024 / 1024, source))
total = sum(r[0] for r in rows)
print(f"{len(rows)} compiles, {total / 60:.1f} compile-minutes, {wall / 60:.1f} min of wall time at -j {jobs}")
print("\nslowest:")
for seconds, gib, source in sorted(rows, reverse=True)[:15]:
    print(f"  {seconds:7.1f} s  {gib:5.2f} GB  {source}")
print("\nlargest:")
for seconds, gib, source in sorted(rows, key=lambda r: r[1], reverse=True)[:5]:
    print(f"  {seconds:7.1f} s  {gib:5.2f} GB  {source}")
folders = collections.Counter()
for seconds, _, source in rows:
    parts = source.split("/")
    key = "/".join(parts[:3]) if parts[:2] == ["host", "driver"] else "/".join(parts[:2])
    if parts[:3] == ["host", "driver", "lib"]:
        key = "/".join(parts[:4])
    folders[key] += seconds
print("\ncompile seconds per folder:")
for key, seconds in folders.most_common():
    print(f"  {seconds:8.0f} s  {100 * seconds / total:4.1f}%  {key}")
over = [r for r in rows if r[0] > 60 or r[1] > 1.0]
print(f"\nover 60 s or 1 GB: {len(over)}")
PY
