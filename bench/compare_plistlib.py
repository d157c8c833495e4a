#!/usr/bin/env python3
"""Loads the same recorded registry with our loader and with Python's plistlib.

Usage: compare_plistlib.py BENCH_PROGRAM [ENTRIES]

BENCH_PROGRAM is portsmith_bench_registry as built (a Release build gives the
figures that count). It writes a registry of ENTRIES entries (default 100000)
as XML and as its binary conversion into a temporary folder; for each file
this prints the best of three loads by our loader (parse and build the
registry) and by plistlib.load (parse only), and the ratio.
"""

import plistlib
import subprocess
import sys
import tempfile
import time
from pathlib import Path

RUNS = 3


def our_load_ms(program, path):
    done = subprocess.run([program, "--load", str(path)], check=True, capture_output=True, text=True)
    return float(done.stdout.strip())


def plistlib_load_ms(path):
    best = None
    for _ in range(RUNS):
        with open(path, "rb") as handle:
            start = time.perf_counter()
            value = plistlib.load(handle)
            elapsed = (time.perf_counter() - start) * 1000.0
        del value  # released after the clock stopped, as in our figures
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program = str(Path(sys.argv[1]).resolve())
    entries = sys.argv[2] if len(sys.argv) == 3 else "100000"
    with tempfile.TemporaryDirectory(prefix="portsmith-bench-") as folder:
        for name in ("registry.xml", "registry.bin"):
            path = Path(folder) / name
            subprocess.run([program, "--write", str(path), "--entries", entries], check=True)
            ours = our_load_ms(program, path)
            theirs = plistlib_load_ms(path)
            size = path.stat().st_size / 1e6
            print(f"{name} ({entries} entries, {size:.1f} MB): ours {ours:.1f} ms, "
                  f"plistlib {theirs:.1f} ms, plistlib/ours {theirs / ours:.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
