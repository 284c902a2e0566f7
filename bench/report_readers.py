#!/usr/bin/python3
"""The rows and targets of the reader benchmark (bench/readers.sh): each
kind's throughput through refshift-convert, against the MEDLINE reader on a
file of the same size (at least half its MB/s) and, for PubMed XML, against
expat with empty handlers (at least 0.8 of it); peak memory on the file and
on one a tenth of its size, on one thread (flat). Each kind is timed as the tool runs by default
and on one thread (REFSHIFT_THREADS=1), each against MEDLINE timed the same
way.

bench/report.py adds them to its tables; on its own it prints them.
Usage: report_readers.py RESULTS_DIR
"""

import json
import os
import statistics
import sys

NAMES = {
    "medline": "MEDLINE",
    "ris": "RIS",
    "wos": "Web of Science",
    "endnote": "EndNote",
    "bibtex": "BibTeX",
    "pubmed-xml": "PubMed XML",
}


def add(res, rows, checks):
    """Appends the reader rows and targets to the lists of table lines;
    nothing when the reader benchmark did not run."""

    def path(name):
        return os.path.join(res, name)

    if not os.path.exists(path("reader_medline.json")):
        return

    def number(name):
        with open(path(name)) as f:
            return int(f.read())

    def median(name):
        with open(path(name)) as f:
            return statistics.median(json.load(f)["results"][0]["times"])

    def peak_kb(name):
        with open(path(name)) as f:
            return int(f.read().split()[1])

    rates = {}
    ones = {}  # one line after another (REFSHIFT_THREADS=1)
    for kind, name in NAMES.items():
        if not os.path.exists(path("reader_%s.json" % kind)):
            continue
        n = number("reader_size_" + kind)
        s = median("reader_%s.json" % kind)
        rates[kind] = n / 1e6 / s
        big, small = peak_kb("reader_%s_big.time" % kind), peak_kb("reader_%s_small.time" % kind)
        one = ""
        if os.path.exists(path("reader_one_%s.json" % kind)):
            s1 = median("reader_one_%s.json" % kind)
            ones[kind] = n / 1e6 / s1
            one = "; one thread %.3f s, %.0f MB/s" % (s1, ones[kind])
        rows.append("| `refshift-convert -q --from %s -o /dev/null` | %.0f MB %s | %.3f | %.0f | %.1f "
                    "| %.0f MB file: %.1f MB peak on one thread%s |"
                    % (kind, n / 1e6, name, s, rates[kind], big / 1024,
                       number("reader_size_small_" + kind) / 1e6, small / 1024, one))
        ok = big < 16 * 1024 and big - small < 1024
        checks.append("| %s reader peak memory, one thread, %.0f MB against %.0f MB input "
                      "| %.1f / %.1f MB | < 16 MB, +< 1 MB | %s |"
                      % (name, n / 1e6, number("reader_size_small_" + kind) / 1e6, big / 1024,
                         small / 1024, "PASS" if ok else "MISS"))
    if os.path.exists(path("reader_expat.json")):
        n = number("reader_size_pubmed-xml")
        s = median("reader_expat.json")
        rates["expat"] = n / 1e6 / s
        rows.append("| expat with empty handlers (bench/expat_baseline.c) | %.0f MB PubMed XML | %.3f "
                    "| %.0f | | the floor of the XML reader |" % (n / 1e6, s, rates["expat"]))
    # The target is on the tool as it runs; one thread each is shown beside
    # it for the readers' own speed.
    for kind in ("ris", "wos", "endnote", "bibtex"):
        if kind in rates:
            r = rates[kind] / rates["medline"]
            checks.append("| %s reader MB/s / MEDLINE reader MB/s | %.2f | >= 0.5 | %s |"
                          % (NAMES[kind], r, "PASS" if r >= 0.5 else "MISS"))
    for kind in ("ris", "wos", "endnote", "bibtex"):
        if kind in ones and "medline" in ones:
            checks.append("| %s reader MB/s / MEDLINE reader MB/s, one thread each | %.2f | (none) | |"
                          % (NAMES[kind], ones[kind] / ones["medline"]))
    if "pubmed-xml" in rates and "expat" in rates:
        r = rates["pubmed-xml"] / rates["expat"]
        checks.append("| PubMed XML reader MB/s / expat with empty handlers | %.2f | >= 0.8 | %s |"
                      % (r, "PASS" if r >= 0.8 else "MISS"))


if __name__ == "__main__":
    rows, checks = [], []
    add(sys.argv[1], rows, checks)
    print("| Run | Input | Wall s | MB/s | Peak MB | |")
    print("|---|---|---:|---:|---:|---|")
    print("\n".join(rows))
    print()
    print("| Target | Measured | Target | |")
    print("|---|---:|---|---|")
    print("\n".join(checks))
