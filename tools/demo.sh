#!/usr/bin/env bash
# Builds quorvan, makes the sample disk and scans it as BIOS disk 1.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh demo
cmake -S . -B build -G Ninja -DQUORVAN_TESTS=OFF >/dev/null
cmake --build build --target quorvan >/dev/null
image=$(tools/make-sample-disk.sh out/sample-disk.img)
echo "\$ build/quorvan --disk $image 1"
build/quorvan --disk "$image" 1
