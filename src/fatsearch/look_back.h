// For a deep candidate without a twin ahead: the copy 1 before it whose head fdisk's filler
// hid. The candidate is then copy 2's first sector.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// The pairings tried before giving up.
constexpr int32_t LOOK_BACK_TRIALS = 4;

// Looks below `copy2Start`, not under `lowest` nor further than `searchWindow`, for the
// filler sector nearest to it: the sector after it is copy 1's first one that tells
// something, and its twin in copy 2 fixes the size of a copy. A pairing counts when it
// judges as a FAT (fat_likeness.h) and every pair is equal or repairable, so that copy 1
// equals copy 2 where neither is filler. True then, with the FAT compared in fatRun.
bool LookBackForCopy1(Lba copy2Start, const DriveParams& params, Lba lowest, int32_t searchWindow);
