#!/usr/bin/python3
"""Reads a MEDLINE download with Biopython's Bio.Medline.parse and counts the
records: the reader a Python user would reach for, for the benchmark.

Usage: biopython_medline.py FILE
"""

import sys

from Bio import Medline

with open(sys.argv[1], encoding="latin-1", newline=None) as handle:
    count = sum(1 for _ in Medline.parse(handle))
print(count, "records", file=sys.stderr)
