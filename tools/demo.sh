#!/usr/bin/env bash
# Builds quorvan, makes the sample disk and scans it as BIOS disk 1.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh demo
mkdir -p build
log=build/demo-build.log
if ! { cmake -S . -B build -G Ninja -DQUORVAN_TESTS=OFF && cmake --build build --target quorvan; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "demo: the build of quorvan failed (the whole log: $log)" >&2
    exit 1
fi
image=$(tools/make-sample-disk.sh out/sample-disk.img)
echo "\$ build/quorvan --disk $image 1"
build/quorvan --disk "$image" 1
