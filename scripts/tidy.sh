#!/usr/bin/env bash
# Checks the names in the sources against .clang-tidy (one style for data
# members), with the compile commands of a build (default: build, built
# first when it has none). Further arguments go to run-clang-tidy. With
# -fix it applies the renames it proposes, in the sources and, so that their
# uses follow, in the tests, fuzz targets and benchmarks too.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
[ -f "$dir/compile_commands.json" ] || bash scripts/build.sh "$dir"
folders="app|convert|platform|textwin|ui|tools"
case " $* " in *" -fix "*) folders="$folders|tests|fuzz|bench" ;; esac
run-clang-tidy -quiet -p "$dir" -j "$(nproc)" "$@" "$PWD/($folders)/.*\.cpp$"
