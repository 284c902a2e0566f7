#!/usr/bin/env bash
# Sets up, builds, and starts the program in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
cd samples
exec ../build/refshift
