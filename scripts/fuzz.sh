#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them within one budget of
# seconds for all of them together (default 120): all targets, or those
# named after the seconds (bash scripts/fuzz.sh 600 masks_fuzz). The targets
# run two at a time (REFSHIFT_FUZZ_JOBS to change it), each for an equal
# share, so that the whole run takes about the budget on a machine of two
# cores. Corpora grow under build-fuzz/corpus/; the seeds in fuzz/seeds/ and
# samples/ start them, and a target's fuzz/<target>.dict, where there is one,
# gives it the words of its format. Each run's whole output is kept in
# build-fuzz/<target>.log. A finding leaves its input (crash-*, leak-*,
# timeout-*, oom-*) in build-fuzz/ and fails the script once every target has
# run.
set -euo pipefail
cd "$(dirname "$0")/.."
budget="${1:-120}"
shift || true
jobs="${REFSHIFT_FUZZ_JOBS:-2}"
bash scripts/setup.sh --fuzz
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DREFSHIFT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
fi
ninja -C build-fuzz "${targets[@]}"

# The targets run in rounds of $jobs; each round takes one share.
rounds=$(((${#targets[@]} + jobs - 1) / jobs))
share=$((budget / rounds))
[ "$share" -ge 1 ] || share=1
echo "== ${#targets[@]} targets, $jobs at a time, ${share}s each (budget ${budget}s)"

# The seeds of a target: its own folder, and the samples of the kind it reads.
seeds_of() {
  local t=$1
  [ -d "fuzz/seeds/$t" ] && echo "../fuzz/seeds/$t"
  case "$t" in
    convert_fuzz | chunked_conversion_fuzz | input_kind_fuzz | *_reader_fuzz) echo ../samples ;;
  esac
  return 0
}

run_one() {
  local t=$1 corpus="build-fuzz/corpus/$1"
  mkdir -p "$corpus"
  local seeds options=()
  mapfile -t seeds < <(seeds_of "$t")
  [ -f "fuzz/$t.dict" ] && options+=("-dict=../fuzz/$t.dict")
  if (cd build-fuzz && "./fuzz/$t" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 ${options[@]+"${options[@]}"} "corpus/$t" \
        ${seeds[@]+"${seeds[@]}"} >"$t.log" 2>&1); then
    echo ok >"build-fuzz/$t.status"
  else
    echo fault >"build-fuzz/$t.status"
  fi
}

running=0
for t in "${targets[@]}"; do
  rm -f "build-fuzz/$t.status"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for t in "${targets[@]}"; do
  echo "== $t"
  if [ "$(cat "build-fuzz/$t.status" 2>/dev/null)" = ok ]; then
    grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' \
      "build-fuzz/$t.log" | sed 's/^/   /'
  else
    failed+=("$t")
    echo "   FOUND A FAULT: see build-fuzz/$t.log"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "build-fuzz/$t.log" | head -8 |
      sed 's/^/   /'
  fi
  echo "   corpus: $(ls "build-fuzz/corpus/$t" | wc -l) inputs"
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
