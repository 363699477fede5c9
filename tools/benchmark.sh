#!/usr/bin/env bash
# Builds in Release without sanitizers and runs the benchmarks (nothing is asserted).
#  1. quorvan_bench: the whole-disk scan on large sparse images on the virtual PC, in
#     process, against the bare pread loop (arguments: image sizes in GiB; default 100
#     and 400), then through each container format next to raw.
#  2. quorvan_field_bench: the quorvan program against each goal's yardstick in paired
#     runs, medians printed next to the goals: the warm default scan against the pread
#     loop of the same reads (wall and CPU, on one CPU and on any), the cold one the same
#     way (each run on the image evicted from the page cache), the deep scan against
#     dd bs=1M on random data (warm and evicted), and the peak resident set at 1 GiB and
#     8 TiB; the warm default scan with a ddrescue mapfile of 10,000 bad blocks next to
#     the same without; start-up (--version, an 8 MiB scan) next to a C program that opens
#     and preads the image.
#  3. quorvan_rebuild_bench: --rebuild of a 2 GiB FAT32 disk whose table and boot sector
#     were wiped and whose second FAT copy was damaged, in rounds, its writing beside dd
#     conv=fsync of as many sectors (not with --field-only).
#  4. quorvan_map_bench: what the disk map (--map) costs on an 8 TiB disk with a FAT of
#     two million pairs: drawing it, and the program with and without --map.
#  5. quorvan_inference_bench: --file-systems where the boot sector is gone (the folders
#     found over the data area in one pass, chains against sizes, merge, folder check) on
#     a 32 GiB sparse FAT32 and a 2 GiB FAT16, warm, next to a bare sequential read of each.
# Usage: tools/benchmark.sh [--field-only] [quorvan_bench arguments]
#        FIELD_ROUNDS (default 5) sets the paired rounds of each goal.
set -eu
cd "$(dirname "$0")/.."
tools/setup.sh
field_only=0
if [ "${1:-}" = "--field-only" ]; then
    field_only=1
    shift
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_SANITIZE=OFF -DQUORVAN_TESTS=OFF >/dev/null
cmake --build build-bench --target quorvan_bench quorvan_field_bench quorvan_read_floor quorvan_open_pread quorvan_rebuild_bench quorvan_map_bench quorvan_inference_bench quorvan
if [ "$field_only" = 0 ]; then
    build-bench/bench/quorvan_bench "$@"
    echo
fi
build-bench/bench/quorvan_field_bench build-bench/quorvan --rounds "${FIELD_ROUNDS:-5}"
if [ "$field_only" = 0 ]; then
    echo
    build-bench/bench/quorvan_rebuild_bench build-bench/quorvan
    echo
    build-bench/bench/quorvan_map_bench build-bench/quorvan
    echo
    build-bench/bench/quorvan_inference_bench
fi
