#!/usr/bin/env bash
# The reader benchmark: refshift-convert on a generated download of each
# kind (RIS, Web of Science, EndNote, BibTeX, PubMed XML) and on a MEDLINE
# download of the same size, timed with hyperfine; expat alone with empty
# handlers on the same PubMed XML file; peak memory on the file and on one a
# tenth of its size. bench/run.sh runs it with its build, work directory and
# results; on its own it builds, runs and prints its table.
#
# Usage: bash bench/readers.sh [BUILD_DIR WORK_DIR RESULTS_DIR]
#        (REFSHIFT_BENCH_READER_MB=N for N MB inputs; 100)
set -euo pipefail
cd "$(dirname "$0")/.."
mb="${REFSHIFT_BENCH_READER_MB:-100}"
if [ "$#" -eq 3 ]; then
  build=$1 work=$2 res=$3
  standalone=0
else
  bash scripts/setup.sh --bench
  build="$PWD/build-bench"
  bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  work=$(mktemp -d "${TMPDIR:-/tmp}/refshift-readers.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  res="$work/results"
  standalone=1
fi
mkdir -p "$res" "$work/readers"
convert="$build/refshift-convert"
# Each kind is timed twice: as the tool runs by default (the line kinds in
# chunks on the processors the load leaves free), and one line after another
# (REFSHIFT_THREADS=1: the reader's own speed). Peak memory is the reader's
# own, on one thread (the chunked conversion's is bench/run.sh's).
cc -O2 -Wall -Wextra -o "$work/expat_baseline" bench/expat_baseline.c -lexpat

small_mb=$(((mb + 9) / 10))
kinds="medline ris wos endnote bibtex pubmed-xml"
for k in $kinds; do
  echo "== $k: generating $mb MB, refshift-convert --from $k"
  big="$work/readers/$k.big" small="$work/readers/$k.small"
  if [ "$k" = medline ]; then
    /usr/bin/python3 bench/gen_medline.py "$big" "$mb"
    /usr/bin/python3 bench/gen_medline.py "$small" "$small_mb"
  else
    /usr/bin/python3 bench/gen_download.py "$k" "$big" "$mb"
    /usr/bin/python3 bench/gen_download.py "$k" "$small" "$small_mb"
  fi
  stat -c %s "$big" >"$res/reader_size_$k"
  stat -c %s "$small" >"$res/reader_size_small_$k"
  cat "$big" >/dev/null  # page cache warm
  hyperfine -N -w 2 -r 10 --export-json "$res/reader_$k.json" \
    "$convert -q --from $k -o /dev/null $big" >/dev/null
  REFSHIFT_THREADS=1 hyperfine -N -w 2 -r 10 --export-json "$res/reader_one_$k.json" \
    "$convert -q --from $k -o /dev/null $big" >/dev/null
  for f in big small; do
    REFSHIFT_THREADS=1 /usr/bin/time -o "$res/reader_${k}_$f.time" -f '%e %M' \
      "$convert" -q --from "$k" -o /dev/null "$work/readers/$k.$f"
  done
  if [ "$k" = pubmed-xml ]; then
    echo "== $k: expat with empty handlers"
    hyperfine -N -w 2 -r 10 --export-json "$res/reader_expat.json" \
      "$work/expat_baseline $big" >/dev/null
  fi
  rm -f "$big" "$small"
done

if [ "$standalone" = 1 ]; then
  /usr/bin/python3 bench/report_readers.py "$res"
fi
