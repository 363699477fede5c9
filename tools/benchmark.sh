#!/usr/bin/env bash
# Builds in Release without sanitizers and runs the benchmarks (nothing is asserted):
# the whole-disk scan on large sparse images against the bare pread loop (arguments:
# image sizes in GiB; default 100 and 400), then the quorvan program next to dd and the
# pread loop: deep scan of a 100 GiB sparse and a 2 GiB random image, default scan of a
# 100 GiB image evicted from the page cache, and the peak resident set of every run; then
# what the disk map (--map) costs on an 8 TiB disk with a FAT of two million pairs.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_SANITIZE=OFF -DQUORVAN_TESTS=OFF >/dev/null
cmake --build build-bench --target quorvan_bench quorvan_field_bench quorvan_map_bench quorvan
build-bench/bench/quorvan_bench "$@"
echo
build-bench/bench/quorvan_field_bench build-bench/quorvan
echo
build-bench/bench/quorvan_map_bench build-bench/quorvan
