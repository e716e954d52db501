#!/usr/bin/env python3
"""Compiler launcher for scripts/build-cost.sh: runs one compile and appends its wall seconds, its
peak resident memory and its source file to the file HALQ_BUILD_COST_LOG names."""
import os
import resource
import subprocess
import sys
import time


def source_of(args):
    for flag, value in zip(args, args[1:]):
        if flag == "-c":
            return value
    return ""


def main():
    args = sys.argv[1:]
    start = time.monotonic()
    code = subprocess.call(args)
    seconds = time.monotonic() - start
    # ru_maxrss of the waited-for children, in KiB on Linux: the compiler proper is the largest.
    peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    log = os.environ.get("HALQ_BUILD_COST_LOG")
    source = source_of(args)
    if log and source:
        # One short line per write on an O_APPEND file: parallel compiles do not interleave.
        with open(log, "a") as out:
            out.write(f"{seconds:.2f}\t{peak_kib}\t{os.path.relpath(source, os.environ.get('HALQ_SOURCE_DIR', '.'))}\n")
    return code


if __name__ == "__main__":
    sys.exit(main())
