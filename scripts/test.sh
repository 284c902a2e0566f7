#!/usr/bin/env bash
# Sets up, builds, checks the names of data members (scripts/tidy.sh) and
# runs every test: once as built for use (the line index
# tests also with its SSE2 and portable paths forced), once under
# AddressSanitizer and UndefinedBehaviorSanitizer; the tests of the code
# that reads ahead on a second thread under ThreadSanitizer; then a short
# run of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

bash scripts/build.sh build -DREFSHIFT_WERROR=ON
# The names of data members, by .clang-tidy, over the build's compile commands.
bash scripts/tidy.sh build
ctest --test-dir build --no-tests=error --output-on-failure -j "$jobs"

bash scripts/build.sh build-asan -DREFSHIFT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --no-tests=error --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DBUILD_TESTING=ON -DREFSHIFT_TSAN=ON >/dev/null
ninja -C build-tsan thread_tests
# ThreadSanitizer's run time takes over a crash signal that the tool raises
# again to end by it (the process exits 128 + signal instead), so the test
# of every signal's ending runs in the two builds above only.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --no-tests=error --output-on-failure -j "$jobs" -L threads \
  -E '^ToolTest\.EverySignalEndsCleanly$'

# A short run of the fuzz targets, two at a time within one budget of
# seconds for all of them; a finding fails the run.
bash scripts/fuzz.sh "${REFSHIFT_FUZZ_SECONDS:-120}"
