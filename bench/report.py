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
    """The headless browser: first screen (s), whole index (s), private
    memory (KB) and scroll step at the end (us), medians of the runs."""
    shown, index, private, steps = [], [], [], []
    for name in sorted(os.listdir(res)):
        if not (name.startswith("browser_%s_" % e) and name.endswith(".out")):
            continue
        fields = {}
        for line in open(path(name)):
            key, _, value = line.partition("  ")
            fields[key.strip()] = value.split()
        shown.append(float(fields["first screen"][0]) / 1e3)
        index.append(float(fields["whole index"][0]))
        private.append(float(fields["private memory"][0]) * 1024)
        steps.append(float(fields["scroll step (end)"][0]))
    return (statistics.median(shown), statistics.median(index), statistics.median(private),
            statistics.median(steps))


def view(name):
    """The program's viewer in the pty: first screen (s), peak KB, private KB
    with the whole index, scroll step at the end and at the start (ms);
    medians of the runs."""
    rows = [[float(x) for x in line.split()] for line in open(path(name)) if line.strip()]
    return [statistics.median(r[i] for r in rows) for i in range(5)]


def paired(e):
    """wc -l and refshift-convert in alternate runs: their medians (s) and
    the median ratio."""
    a, b, r = (float(x) for x in open(path("paired_" + e)).read().split())
    return a, b, r


def mbs(nbytes, seconds):
    return nbytes / 1e6 / seconds


rows = []
checks = []


def row(what, inp, seconds, nbytes, peak_kb, note=""):
    rate = "%.0f" % mbs(nbytes, seconds) if nbytes else ""
    peak = "%.1f" % (peak_kb / 1024) if peak_kb else ""
    rows.append("| %s | %s | %.3f | %s | %s | %s |" % (what, inp, seconds, rate, peak, note))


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
        br_first, br_index, br_private, step_us = browser(e)
        row("text browser, headless (bench_browser_bench): the whole index", inp, br_index, n,
            br_private, "first screen %.2f ms, scroll step at the end %.1f us; memory: private"
            % (br_first * 1e3, step_us))
    if exists("view_" + e):
        view_s, view_kb, view_private, view_end, view_start = view("view_" + e)
        row("`refshift` in a pty: V, Enter, to the browser's first screen", inp, view_s, 0,
            view_private, "memory: private, with the whole index; scroll step %.2f ms at the "
            "end, %.2f ms at the start" % (view_end, view_start))
    if exists("paired_" + e):
        pw, pc, pr = paired(e)
        row("`wc -l`, then `refshift-convert -q -o /dev/null`, alternate runs", inp, pc, n, 0,
            "`wc -l` %.3f s; median ratio of the pairs %.2f" % (pw, pr))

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
    if exists("view_" + e):
        r = view_s / wc_s
        check("refshift View in pty, first screen / `wc -l` time" + tag, r, "<= 1", r <= 1, "%.2f")
        r = view_private * 1024 / n
        check("viewer private memory / file size" + tag, r, "<= 0.25", r <= 0.25, "%.3f")
        r = view_end / view_start
        check("viewer scroll step at the end / at the start" + tag, r, "(none)", True, "%.2f")
    if exists("paired_" + e):
        check("refshift-convert / `wc -l` time, alternate runs" + tag, pr, "<= 1.5", pr <= 1.5,
              "%.2f")

if exists("view_huge"):
    n = size("huge")
    k = int(open(path("huge_times")).read())
    inp = "%.0f MB LF (%d x)" % (n / 1e6, k)
    wc_s, wc_kb = hyper("wc_huge")
    row("`wc -l` (I/O floor)", inp, wc_s, n, wc_kb)
    huge_s, huge_kb, huge_private, huge_end, huge_start = view("view_huge")
    row("`refshift` in a pty: V, Enter, to the browser's first screen", inp, huge_s, 0,
        huge_private, "memory: private, with the whole index; scroll step %.2f ms at the end, "
        "%.2f ms at the start" % (huge_end, huge_start))
    if exists("conv_huge.json"):
        conv_s, conv_kb = hyper("conv_huge")
        row("`refshift-convert -q -o /dev/null`", inp, conv_s, n, conv_kb,
            "`wc -l` %.3f s" % wc_s)
    note = "" if k == 10 else " (%d times as large: the disk had no room for 10)" % k
    lf_s = view("view_lf")[0]
    r = huge_s / lf_s
    check("viewer first screen, file %d x as large / 200 MB file%s" % (k, note), r, "<= 1.5",
          r <= 1.5, "%.2f")
    r = huge_private * 1024 / n
    check("viewer private memory / file size (%d x file)" % k, r, "<= 0.25", r <= 0.25, "%.3f")

# Flat memory: the peak of the conversion does not grow with the input. The
# chunked conversion's buffers fill up over the first few MB, so the peak on
# the 200 MB file is set against the one on the file ten times as large
# where there was room for it, else against the 20 MB file.
small = size("small")
small_s, small_kb = hyper("conv_small")
big_kb = max(hyper("conv_lf")[1], hyper("conv_crlf")[1])
rows.append("| `refshift-convert -q -o /dev/null` | %.0f MB LF | %.3f | %.0f | %.1f | for the memory check |"
            % (small / 1e6, small_s, mbs(small, small_s), small_kb / 1024))
if exists("conv_huge.json"):
    huge_kb = hyper("conv_huge")[1]
    check("refshift-convert peak memory, %.0f MB input against %.0f MB input"
          % (size("huge") / 1e6, size("lf") / 1e6), "%.1f / %.1f MB" % (huge_kb / 1024, big_kb / 1024),
          "< 32 MB, +< 1 MB", huge_kb < 32 * 1024 and huge_kb - big_kb < 1024, "%s")
else:
    check("refshift-convert peak memory, %.0f MB input (%.0f MB input: %.1f MB)"
          % (size("lf") / 1e6, small / 1e6, small_kb / 1024), big_kb / 1024,
          "< 32 MB, +< 1 MB", big_kb < 32 * 1024 and big_kb - small_kb < 1024, "%.1f MB")

if exists("startup"):
    times = [float(t) for t in open(path("startup")).read().split()]
    med = statistics.median(times)
    rows.append("| `refshift` in a pty: spawn to the complete main menu (median of %d) | | %.3f | | | %.0f-%.0f ms |"
                % (len(times), med / 1e3, min(times), max(times)))
    check("start-up to the main menu, median", med, "< 150 ms", med < 150, "%.0f ms")

# The readers of the other download kinds (bench/readers.sh).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_readers  # noqa: E402

report_readers.add(res, rows, checks)

for line in open(path("machine")).read().strip().splitlines():
    print("- " + line)
print()
print("| Run | Input | Wall s | MB/s | Memory MB | |")
print("|---|---|---:|---:|---:|---|")
print("\n".join(rows))
print()
print("| Target | Measured | Target | |")
print("|---|---:|---|---|")
print("\n".join(checks))
