#!/usr/bin/env bash
# The benchmark: converts the same generated MEDLINE downloads (LF and CR LF
# line ends) with refshift-convert, with the interactive refshift in a
# pseudo-terminal, with `wc -l` (the I/O floor) and with the readers a user
# would otherwise reach for (Biopython's Bio.Medline, bibutils' nbib reader),
# opens them in the text browser (headless, and in the program in a
# pseudo-terminal: the first screen, the private memory, the scroll step), the
# LF file also ten times over in one file, and times the start-up to the main
# menu, and converts a generated download of each other kind (bench/readers.sh),
# then prints a table of wall time, throughput and memory with each target's
# ratio and PASS/MISS.
#
# Usage: bash bench/run.sh          (REFSHIFT_BENCH_MB=N for N MB inputs; 200)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mb="${REFSHIFT_BENCH_MB:-200}"
build="$root/build-bench"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

bash scripts/setup.sh --bench
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DREFSHIFT_BENCH=ON >/dev/null
have_browser_bench=0
[ -f bench/browser_bench.cpp ] && have_browser_bench=1
convert="$build/refshift-convert"
program="$build/refshift"

work=$(mktemp -d "${TMPDIR:-/tmp}/refshift-bench.XXXXXX")
shm=""
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
res="$work/results"
mkdir -p "$res" "$work/lf" "$work/crlf" "$work/ref"
cc -O2 -Wall -Wextra -o "$work/bibutils_nbib2ris" bench/bibutils_nbib2ris.c \
  $(pkg-config --cflags --libs bibutils)

echo "== generating ${mb} MB inputs in $work"
# One input file per directory, named as a DOS download, so that the picker's
# first entry is the file.
/usr/bin/python3 bench/gen_medline.py "$work/lf/BIG.TXT" "$mb"
/usr/bin/python3 bench/gen_medline.py "$work/crlf/BIG.TXT" "$mb" --crlf
small_mb=$(((mb + 9) / 10))
/usr/bin/python3 bench/gen_medline.py "$work/small.txt" "$small_mb"
for e in lf crlf; do stat -c %s "$work/$e/BIG.TXT" >"$res/size_$e"; done
stat -c %s "$work/small.txt" >"$res/size_small"
cat "$work"/lf/BIG.TXT "$work"/crlf/BIG.TXT >/dev/null  # page cache warm

# hyper NAME WARMUP RUNS COMMAND...: wall times by hyperfine, then one more
# run under /usr/bin/time for the peak memory.
hyper() {
  local name=$1 warmup=$2 runs=$3
  shift 3
  hyperfine -N -w "$warmup" -r "$runs" --export-json "$res/$name.json" "$*" >/dev/null
  /usr/bin/time -o "$res/$name.time" -f '%e %M' "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    return 1
  }
}

# timed NAME RUNS COMMAND...: wall time and peak memory by /usr/bin/time
# alone, for the slow readers.
timed() {
  local name=$1 runs=$2
  shift 2
  for _ in $(seq "$runs"); do
    /usr/bin/time -a -o "$res/$name.time" -f '%e %M' "$@" >/dev/null 2>"$work/stderr" || {
      cat "$work/stderr" >&2
      return 1
    }
  done
}

for e in lf crlf; do
  in="$work/$e/BIG.TXT"
  echo "== $e: wc -l, refshift-convert"
  hyper "wc_$e" 3 10 wc -l "$in"
  hyper "conv_$e" 2 10 "$convert" -q -o /dev/null "$in"
  echo "== $e: Biopython Bio.Medline.parse"
  timed "bio_$e" 2 /usr/bin/python3 bench/biopython_medline.py "$in"
  # bibutils holds the whole parsed file (about ten times its size): on a
  # machine without that much free memory it reads a cut of a tenth.
  bib_in=$in
  # (Compared in KiB: awk would print a byte count of gigabytes as 2.3e+10.)
  avail_kib=$(awk '/MemAvailable/ {print $2}' /proc/meminfo)
  if [ "$avail_kib" -lt "$((12 * $(cat "$res/size_$e") / 1024))" ]; then
    bib_in="$work/$e.cut"
    head -c "$(($(cat "$res/size_$e") / 10))" "$in" >"$bib_in"
  fi
  stat -c %s "$bib_in" >"$res/size_bib_$e"
  echo "== $e: bibutils nbib reader, RIS out ($(($(cat "$res/size_bib_$e") / 1000000)) MB)"
  if ! timed "bib_$e" 1 "$work/bibutils_nbib2ris" "$bib_in"; then
    # Memory that was there at the check may be gone by the run (another
    # program took it): then the cut of a tenth.
    echo "== $e: bibutils failed on the whole file; again on a tenth of it"
    rm -f "$res/bib_$e.time"
    bib_in="$work/$e.cut"
    head -c "$(($(cat "$res/size_$e") / 10))" "$in" >"$bib_in"
    stat -c %s "$bib_in" >"$res/size_bib_$e"
    timed "bib_$e" 1 "$work/bibutils_nbib2ris" "$bib_in"
  fi
  rm -f "$work/$e.cut"
done
hyper conv_small 2 10 "$convert" -q -o /dev/null "$work/small.txt"

# The interactive program against refshift-convert writing the same import
# file, in alternate runs so that both meet the same load. Both write to a
# memory file system where there is room for it (write-back to a disk makes
# the times of 100 MB writes scatter by a third), else beside the input.
if [ -d /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -1)" -gt "$((4 * mb * 1000))" ]; then
  shm=$(mktemp -d /dev/shm/refshift-bench.XXXXXX)
  echo tmpfs >"$res/pty_place"
else
  echo disk >"$res/pty_place"
fi
for e in lf crlf; do
  echo "== $e: refshift in a pseudo-terminal against refshift-convert -o FILE"
  dir="$work/$e" out="$work/ref/$e.TVA"
  if [ -n "$shm" ]; then
    dir="$shm/$e" out="$shm/$e.TVA"
    mkdir -p "$dir"
    cp "$work/$e/BIG.TXT" "$dir/BIG.TXT"
  fi
  for round in 1 2 3 4 5 6 7; do
    sync
    hyperfine -N -r 1 --export-json "$res/convfile_${e}_$round.json" \
      "$convert -q -o $out $dir/BIG.TXT" >/dev/null
    rm -f "$dir/OUT.TVA"
    sync
    /usr/bin/python3 bench/pty_drive.py convert "$program" "$dir" OUT >>"$res/pty_$e"
  done
  /usr/bin/time -o "$res/convfile_$e.time" -f '%e %M' "$convert" -q -o "$out" "$dir/BIG.TXT"
  if cmp -s "$dir/OUT.TVA" "$out"; then echo same >"$res/same_$e"; else
    echo differ >"$res/same_$e"
  fi
  rm -f "$dir/OUT.TVA" "$out"
  if [ -n "$shm" ]; then rm -rf "$dir"; fi
done

for e in lf crlf; do
  echo "== $e: text browser"
  for i in 1 2 3; do
    if [ "$have_browser_bench" = 1 ]; then
      /usr/bin/time -a -o "$res/browser_$e.time" -f '%e %M' \
        "$build/bench_browser_bench" "$work/$e/BIG.TXT" 20000 >"$res/browser_${e}_$i.out"
    fi
    /usr/bin/python3 bench/pty_drive.py view "$program" "$work/$e" >>"$res/view_$e"
  done
  # The batch tool and `wc -l` in alternate whole-process runs.
  /usr/bin/python3 bench/paired.py 7 wc -l "$work/$e/BIG.TXT" -- \
    "$convert" -q -o /dev/null "$work/$e/BIG.TXT" >"$res/paired_$e"
done

# The viewer and the conversion (its peak memory against the 200 MB file's)
# on a file ten times as large (the LF file over and over), as
# far as the disk has room for it beside what is there; removed at once.
size_lf=$(cat "$res/size_lf")
avail=$(($(df -k --output=avail "$work" | tail -1) * 1024))
times=$(((avail - 2 * size_lf) / size_lf))
[ "$times" -gt 10 ] && times=10
if [ "$times" -ge 2 ]; then
  echo "== the text browser on a file $times times as large"
  mkdir -p "$work/huge"
  for _ in $(seq "$times"); do cat "$work/lf/BIG.TXT"; done >"$work/huge/BIG.TXT"
  stat -c %s "$work/huge/BIG.TXT" >"$res/size_huge"
  echo "$times" >"$res/huge_times"
  cat "$work/huge/BIG.TXT" >/dev/null
  hyper wc_huge 1 5 wc -l "$work/huge/BIG.TXT"
  hyper conv_huge 1 3 "$convert" -q -o /dev/null "$work/huge/BIG.TXT"
  for i in 1 2 3; do
    /usr/bin/python3 bench/pty_drive.py view "$program" "$work/huge" >>"$res/view_huge"
  done
  rm -rf "$work/huge"
else
  echo "== no room on the disk for a larger file: its rows are left out"
fi

echo "== start-up to the main menu"
/usr/bin/python3 bench/pty_drive.py startup "$program" "$work/lf" 10 >"$res/startup"

# Each reader of the other download kinds on a file of its kind.
bash bench/readers.sh "$build" "$work" "$res"

{
  echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')," \
    "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory"
  tree=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  git -C "$root" diff --quiet HEAD -- . 2>/dev/null || tree="$tree with uncommitted changes"
  echo "tree: $tree, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $load_start at the start," \
    "$(cut -d' ' -f1-3 /proc/loadavg) at the end"
  echo "tools: $(hyperfine --version), $(/usr/bin/python3 --version)," \
    "Biopython $(/usr/bin/python3 -c 'import Bio; print(Bio.__version__)')," \
    "bibutils $(pkg-config --modversion bibutils)"
} >"$res/machine"
/usr/bin/python3 bench/report.py "$res"
