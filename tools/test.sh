#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh test
cmake -S . -B build-test -G Ninja -DQUORVAN_SANITIZE=ON >/dev/null
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
# The fuzz targets (clang's libFuzzer, in a build of their own): each over its seed corpus
# and on for a fixed number of runs. tools/fuzz.sh runs them for longer.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORVAN_TESTS=OFF -DQUORVAN_SANITIZE=ON >/dev/null
cmake --build build-fuzz --target whole_run_fuzzer command_line_fuzzer journal_fuzzer container_fuzzer
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)"
