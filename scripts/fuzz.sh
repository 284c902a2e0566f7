#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60). Corpora grow under build-fuzz/corpus/; the seeds
# in fuzz/seeds/ and samples/ start them. A finding fails the run and leaves
# its input (crash-*, leak-*, timeout-*) in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh --fuzz
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DREFSHIFT_FUZZ=ON -DREFSHIFT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
ninja -C build-fuzz $targets
for t in $targets; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds+=("fuzz/seeds/$t")
  [ "$t" = convert_fuzz ] && seeds+=(samples)
  echo "== $t for ${seconds}s"
  (cd build-fuzz && "./fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "corpus/$t" "${seeds[@]/#/../}" 2>&1 | tail -12)
  echo "   corpus: $(ls "$corpus" | wc -l) inputs"
done
