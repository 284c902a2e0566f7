#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# and only when one is missing.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libncurses-dev libexpat1-dev libgtest-dev libvterm-dev
  tmux clang-tidy)
if [ "${1:-}" = "--bench" ]; then
  packages+=(hyperfine time python3-biopython libbibutils-dev)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
