#!/usr/bin/env bash
# Builds everything and runs every test, with warnings as errors.
#   tools/test.sh           with AddressSanitizer and UBSan, in build-test/
#   tools/test.sh release   the Release build type, in build-release/
set -eu
cd "$(dirname "$0")/.."
case "${1:-sanitize}" in
    sanitize) dir=build-test; options=(-DQUORVAN_SANITIZE=ON) ;;
    release) dir=build-release; options=(-DCMAKE_BUILD_TYPE=Release) ;;
    *) echo "usage: tools/test.sh [release]" >&2; exit 2 ;;
esac
tools/setup.sh test
cmake -S . -B "$dir" -G Ninja -DQUORVAN_WERROR=ON "${options[@]}" >/dev/null
cmake --build "$dir"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
