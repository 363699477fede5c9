#!/usr/bin/env bash
# tools/geometry-trial.sh [COUNT] [FIRST]: draws COUNT disks (default 2000) from seed FIRST
# (default 1) - mkfs.fat or mformat with their parameters, or the layout DOS FORMAT or
# Windows' format gives; a stick, an offset, an MBR partition at 1 MiB or at sector 63, a GPT
# partition at 1 MiB; filled by mtools - wipes each boot sector (and FAT32's FSInfo and
# backup), infers the geometry and compares it with the boot sector. Prints every case
# refused without the true geometry among the candidates or pinned down wrong, then how many
# were right, refused with the truth listed, refused without it, and wrong, in all and by
# formatter and layout. JOBS (default 3)
# trials run at once. Exit 1 when any was wrong or refused without the truth.
set -eu
cd "$(dirname "$0")/.."
count=${1:-2000}
first=${2:-1}
jobs=${JOBS:-3}
tools/setup.sh test
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs" --target geometry_trial
exec build-release/tests/geometry-trial "$first" "$count" "$jobs"
