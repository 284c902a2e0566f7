#!/usr/bin/env bash
# Configures and builds into the given directory (default: build), the tests
# included. Further arguments go to cmake (-DBUILD_TESTING=OFF for the
# programs alone, -DREFSHIFT_BENCH=ON for the benchmark programs).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" >/dev/null
ninja -C "$dir"
