#!/usr/bin/python3
"""Times two commands in alternate whole-process runs, so that both meet the
same load, and prints the median wall time of each and the median of the
ratios of the pairs (second / first), in seconds.

Usage: paired.py RUNS FIRST... -- SECOND...
"""

import statistics
import subprocess
import sys
import time


def wall(cmd):
    t0 = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0


def main():
    if len(sys.argv) < 4 or "--" not in sys.argv:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    cut = sys.argv.index("--")
    first, second = sys.argv[2:cut], sys.argv[cut + 1:]
    wall(first), wall(second)  # warm-up
    a, b = [], []
    for _ in range(runs):
        a.append(wall(first))
        b.append(wall(second))
    ratios = [y / x for x, y in zip(a, b)]
    print("%.4f %.4f %.3f" % (statistics.median(a), statistics.median(b), statistics.median(ratios)))


if __name__ == "__main__":
    main()
