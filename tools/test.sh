#!/usr/bin/env bash
# Builds everything and runs every test, with warnings as errors.
#   tools/test.sh           with AddressSanitizer and UBSan, in build-test/, then the fuzz
#                           targets over their seeds in a clang build of their own, build-fuzz/
#   tools/test.sh release   the Release build type, in build-release/
# JOBS=N builds and tests with N jobs at a time (default: one a processor).
set -eu
cd "$(dirname "$0")/.."
mode=${1:-sanitize}
jobs=${JOBS:-$(nproc)}
case "$jobs" in
    ''|*[!0-9]*|0) echo "tools/test.sh: JOBS must be a number of jobs, not '$jobs'" >&2; exit 2 ;;
esac
case "$mode" in
    sanitize) dir=build-test; options=(-DQUORVAN_SANITIZE=ON) ;;
    release) dir=build-release; options=(-DCMAKE_BUILD_TYPE=Release) ;;
    *) echo "usage: tools/test.sh [release]" >&2; exit 2 ;;
esac
tools/setup.sh test
cmake -S . -B "$dir" -G Ninja -DQUORVAN_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
[ "$mode" = sanitize ] || exit 0
# The fuzz targets (clang's libFuzzer): each over its seed corpus and on for a fixed number
# of runs. tools/fuzz.sh runs them for longer.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORVAN_TESTS=OFF -DQUORVAN_SANITIZE=ON \
    -DQUORVAN_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target whole_run_fuzzer command_line_fuzzer journal_fuzzer container_fuzzer file_system_fuzzer \
    mapfile_fuzzer
ctest --test-dir build-fuzz --output-on-failure -j "$jobs"
