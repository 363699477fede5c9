#!/usr/bin/env bash
# tools/recovery-trial.sh [COUNT] [FIRST] [MAX_SECTORS]: draws COUNT disks (default 1000) from
# seed FIRST (default 1) - mkfs.fat or mformat with their parameters, or DOS FORMAT's and
# Windows' layouts; a stick, an offset, an MBR partition at 1 MiB or at sector 63, a GPT
# partition; file systems of up to MAX_SECTORS (default 4194304,
# 2 GiB) - fills each with folders and files through mtools, copies every file out with
# mtools while the boot sector is whole (the oracle), wipes the boot sector (and FAT32's
# FSInfo and backup), does one damage (none; sectors of one FAT copy zeroed; one FAT sector
# zeroed in both copies; the head of one FAT copy zeroed; data sectors unreadable, named by
# a ddrescuelog mapfile) and runs `quorvan --recover DIR --json J`, with --deep and without.
# Prints every fault (a file called intact with other bytes than mtools read, a file mtools
# saw that neither came out nor was named, a refusal that did not exit 1), then the files by
# verdict per formatter and FAT type and per damage. JOBS (default 3) cases run at once;
# CASES=1 prints each case, KEEP=FOLDER keeps each job's last case there, PROGRAM=PATH runs
# another quorvan (an older build, to compare). Exit 1 on a fault.
set -eu
cd "$(dirname "$0")/.."
count=${1:-1000}
first=${2:-1}
most=${3:-4194304}
jobs=${JOBS:-3}
tools/setup.sh test
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs" --target recovery_trial
exec build-release/tests/recovery-trial "$first" "$count" "$jobs" "$most"
