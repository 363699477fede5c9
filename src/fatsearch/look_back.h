// For a deep candidate without a twin ahead: the copy 1 before it whose head fdisk's filler
// hid. The candidate is then copy 2's first sector.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// What the scan has passed so far, for the look back: it stays above `lowest`, the first
// sector after the FATs reported, and starts from the last filled sector the scan read.
struct DeepTrail {
    Lba lowest = 0;
    Lba lastFiller = -1;  // -1: none
};

// Filler sectors walked over below the nearest one, and pairings judged in full.
constexpr int32_t FILLER_RUN_WALKED = 1024;
constexpr int32_t LOOK_BACK_TRIALS = 4;

// From the trail's last filler, the filled sector nearest below `copy2Start` (the scan read
// every sector between), when it lies neither under the trail's lowest sector nor further
// than `searchWindow` and has at least one sector that is not filler between it and copy
// 2: copy 1 starts somewhere in the run of filler that ends there. `media` is the byte
// copy 2 opens with. Each start is tried from the run's
// first sector on, so the longest copy wins: a pairing counts when every pair of the two
// copies is equal or repairable (copy 1 equals copy 2 where neither is filler) and it
// judges as a FAT (fat_likeness.h). A copy too long reaches into what follows copy 2,
// which rules it out unless that is as blank as the end of the FAT. True when a pairing
// counts, with the FAT compared in fatRun.
bool LookBackForCopy1(Lba copy2Start, uint8_t media, const DeepTrail& trail, int32_t searchWindow,
                      const DriveParams& params);

// For a candidate whose twin lies `fatSize` sectors ahead, with the trail's last filler
// less than a copy behind it: whether the candidate lies inside a copy 1 of that size
// whose head the filler hid, a sector that opens as a FAT's sector 0 does by chance (two
// end-of-chain entries, say). Each start in the run of filler is tried, from its first,
// whose copy 2 opens as a FAT does, judged as above. True then, with that FAT in fatRun.
bool LookBackAtSize(Lba candidate, int32_t fatSize, const DeepTrail& trail, const DriveParams& params);
