#!/usr/bin/env bash
# Builds in Release without sanitizers and runs the whole-disk scan benchmark on large
# sparse images (arguments: image sizes in GiB; default 100 and 400).
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_SANITIZE=OFF -DQUORVAN_TESTS=OFF >/dev/null
cmake --build build-bench --target quorvan_bench
build-bench/bench/quorvan_bench "$@"
