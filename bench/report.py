#!/usr/bin/python3
"""Prints the benchmark table from the results directory that bench/run.sh
fills: wall time, throughput and peak memory of each reader, and each target
with its ratio and PASS/MISS. The table is Markdown, ready for the README.

Usage: report.py RESULTS_DIR
"""

import json
import os
import statistics
import sys

res = sys.argv[1]


def path(name):
    return os.path.join(res, name)


def exists(name):
    return os.path.exists(path(name))


def size(e):
    with open(path("size_" + e)) as f:
        return int(f.read())


def hyper(name):
    """Median wall seconds of the hyperfine runs (NAME.json, or one run in
    each NAME_*.json) and peak KB (/usr/bin/time)."""
    files = [name + ".json"] if exists(name + ".json") else sorted(
        f for f in os.listdir(res) if f.startswith(name + "_") and f.endswith(".json"))
    times = []
    for f in files:
        with open(path(f)) as handle:
            times += json.load(handle)["results"][0]["times"]
    return statistics.median(times), timed(name)[1]


def timed(name):
    """Median wall seconds and largest peak KB of the /usr/bin/time runs."""
    rows = [line.split() for line in open(path(name + ".time")) if line.strip()]
    rows = [r for r in rows if len(r) == 2 and r[0][0].isdigit()]
    return statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows)


def pty(name):
    rows = [line.split() for line in open(path(name)) if line.strip()]
    return statistics.median(float(r[0]) for r in rows), max(int(r[1]) for r in rows)


def browser(e):
    """Load plus first screen (s) and scroll step (us), medians of the runs,
    and the largest peak KB of the process."""
    shown, steps = [], []
    for name in sorted(os.listdir(res)):
        if not (name.startswith("browser_%s_" % e) and name.endswith(".out")):
            continue
        fields = {}
        for line in open(path(name)):
            key, _, value = line.partition("  ")
            fields[key.strip()] = value.split()
        shown.append(float(fields["load"][0]) + float(fields["first screen"][0]) / 1e3)
        steps.append(float(fields["scroll step (run)"][0]))
    return statistics.median(shown), statistics.median(steps), timed("browser_" + e)[1]


def mbs(nbytes, seconds):
    return nbytes / 1e6 / seconds


rows = []
checks = []


def row(what, inp, seconds, nbytes, peak_kb, note=""):
    rate = "%.0f" % mbs(nbytes, seconds) if nbytes else ""
    rows.append("| %s | %s | %.3f | %s | %.1f | %s |" % (what, inp, seconds, rate, peak_kb / 1024, note))


def check(what, value, target, ok, shown):
    checks.append("| %s | %s | %s | %s |" % (what, shown % value, target, "PASS" if ok else "MISS"))


NAMES = {"lf": "LF", "crlf": "CR LF"}

for e in ("lf", "crlf"):
    n = size(e)
    inp = "%.0f MB %s" % (n / 1e6, NAMES[e])
    wc_s, wc_kb = hyper("wc_" + e)
    conv_s, conv_kb = hyper("conv_" + e)
    file_s, file_kb = hyper("convfile_" + e)
    bio_s, bio_kb = timed("bio_" + e)
    bib_s, bib_kb = timed("bib_" + e)
    row("`wc -l` (I/O floor)", inp, wc_s, n, wc_kb)
    row("`refshift-convert -q -o /dev/null`", inp, conv_s, n, conv_kb)
    place = open(path("pty_place")).read().strip() if exists("pty_place") else "disk"
    row("`refshift-convert -q -o FILE`", inp, file_s, n, file_kb,
        "writes the TVA file (on %s)" % place)
    row("Biopython `Bio.Medline.parse`", inp, bio_s, n, bio_kb)
    nbib = size("bib_" + e)
    if nbib == n:
        row("bibutils nbib reader, RIS to /dev/null", inp, bib_s, n, bib_kb)
    else:
        row("bibutils nbib reader, RIS to /dev/null", "first %.0f MB %s" % (nbib / 1e6, NAMES[e]),
            bib_s, nbib, bib_kb, "a cut: too little free memory for the whole file")
    if exists("pty_" + e):
        pty_s, pty_kb = pty("pty_" + e)
        same = open(path("same_" + e)).read().strip()
        row("`refshift` in a pty: M, Enter, OUT, Enter", inp, pty_s, n, pty_kb,
            "TVA file (on %s) %s refshift-convert's"
            % (place, "equals" if same == "same" else "DIFFERS FROM"))
    if exists("browser_%s.time" % e):
        br_s, step_us, br_kb = browser(e)
        row("text browser: load + first screen (bench_browser_bench)", inp, br_s, n, br_kb,
            "scroll step %.1f us" % step_us)
    if exists("view_" + e):
        view_s, view_kb = pty("view_" + e)
        row("`refshift` in a pty: V, Enter, to the browser's first screen", inp, view_s, n, view_kb)

    tag = " (%s)" % NAMES[e]
    r = wc_s / conv_s
    check("refshift-convert throughput / `wc -l`" + tag, r, ">= 0.33", r >= 1 / 3, "%.2f")
    r = bio_s / conv_s
    check("refshift-convert throughput / Biopython" + tag, r, ">= 20", r >= 20, "%.0fx")
    r = mbs(n, conv_s) / mbs(nbib, bib_s)
    checks.append("| refshift-convert throughput / bibutils%s | %.0fx | (none) | |" % (tag, r))
    if exists("pty_" + e):
        r = pty_s / file_s
        check("refshift in pty / refshift-convert -o FILE, wall" + tag, r, "<= 1.2", r <= 1.2,
              "%.2f")
        r = pty_s / conv_s
        checks.append("| refshift in pty / refshift-convert -o /dev/null, wall%s | %.2f | (none) | |"
                      % (tag, r))
        check("import file equal to refshift-convert's" + tag, same, "equal", same == "same", "%s")
    if exists("browser_%s.time" % e):
        r = br_s / wc_s
        check("browser first screen / `wc -l` time" + tag, r, "<= 3", r <= 3, "%.1f")
        r = br_kb * 1024 / n
        check("browser peak memory / file size" + tag, r, "< 1.5", r < 1.5, "%.2f")
    if exists("view_" + e):
        r = view_s / wc_s
        check("refshift View in pty, first screen / `wc -l` time" + tag, r, "<= 3", r <= 3, "%.1f")

# Flat memory: the peak of the conversion does not grow with the input.
small = size("small")
small_s, small_kb = hyper("conv_small")
big_kb = max(hyper("conv_lf")[1], hyper("conv_crlf")[1])
rows.append("| `refshift-convert -q -o /dev/null` | %.0f MB LF | %.3f | %.0f | %.1f | for the memory check |"
            % (small / 1e6, small_s, mbs(small, small_s), small_kb / 1024))
check("refshift-convert peak memory, %.0f MB input (%.0f MB input: %.1f MB)"
      % (size("lf") / 1e6, small / 1e6, small_kb / 1024), big_kb / 1024,
      "< 8 MB, +< 1 MB", big_kb < 8 * 1024 and big_kb - small_kb < 1024, "%.1f MB")

if exists("startup"):
    times = [float(t) for t in open(path("startup")).read().split()]
    med = statistics.median(times)
    rows.append("| `refshift` in a pty: spawn to the complete main menu (median of %d) | | %.3f | | | %.0f-%.0f ms |"
                % (len(times), med / 1e3, min(times), max(times)))
    check("start-up to the main menu, median", med, "< 150 ms", med < 150, "%.0f ms")

for line in open(path("machine")).read().strip().splitlines():
    print("- " + line)
print()
print("| Run | Input | Wall s | MB/s | Peak MB | |")
print("|---|---|---:|---:|---:|---|")
print("\n".join(rows))
print()
print("| Target | Measured | Target | |")
print("|---|---:|---|---|")
print("\n".join(checks))
