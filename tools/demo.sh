#!/usr/bin/env bash
# Builds quorvan (Release), makes the sample disk and scans it as BIOS disk 1.
# JOBS=N builds with N jobs at a time (default: one a processor).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case "$jobs" in
    ''|*[!0-9]*|0) echo "tools/demo.sh: JOBS must be a number of jobs, not '$jobs'" >&2; exit 2 ;;
esac
tools/setup.sh demo
mkdir -p build
log=build/demo-build.log
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_TESTS=OFF &&
       cmake --build build -j "$jobs" --target quorvan; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "demo: the build of quorvan failed (the whole log: $log)" >&2
    exit 1
fi
image=$(tools/make-sample-disk.sh out/sample-disk.img)
echo "\$ build/quorvan --disk $image 1"
build/quorvan --disk "$image" 1
