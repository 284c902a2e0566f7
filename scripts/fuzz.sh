#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60): all of them, or those named after the seconds
# (bash scripts/fuzz.sh 600 masks_fuzz). Corpora grow under
# build-fuzz/corpus/; the seeds in fuzz/seeds/ and samples/ start them. Each
# run's whole output is kept in build-fuzz/<target>.log. A finding leaves its
# input (crash-*, leak-*, timeout-*, oom-*) in build-fuzz/ and fails the
# script once every target has run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
bash scripts/setup.sh --fuzz
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DREFSHIFT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$#" -gt 0 ]; then
  targets="$*"
else
  targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
fi
ninja -C build-fuzz $targets
failed=()
for t in $targets; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds+=("../fuzz/seeds/$t")
  [ "$t" = convert_fuzz ] && seeds+=(../samples)
  echo "== $t for ${seconds}s"
  if (cd build-fuzz && "./fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "corpus/$t" ${seeds[@]+"${seeds[@]}"} >"$t.log" 2>&1); then
    grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' \
      "build-fuzz/$t.log" | sed 's/^/   /'
  else
    failed+=("$t")
    echo "   FOUND A FAULT: see build-fuzz/$t.log"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "build-fuzz/$t.log" | head -8 |
      sed 's/^/   /'
  fi
  echo "   corpus: $(ls "$corpus" | wc -l) inputs"
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
