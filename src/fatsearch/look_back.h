// For a deep candidate without a twin ahead: the copy 1 before it whose head fdisk's filler
// hid. The candidate is then copy 2's first sector.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// A run of fdisk's filler the scan read, first and last sector.
struct FillerRun {
    Lba first;
    Lba last;
};

constexpr int32_t FILLER_RUNS_KEPT = 8;

// What the scan has passed so far, for the look back: it stays above `lowest`, the first
// sector after the FATs reported, and above the last boot sector read, and starts from the
// runs of filler the scan read, the last FILLER_RUNS_KEPT of them.
struct DeepTrail {
    Lba lowest = 0;
    Lba lastBootSector = -1;  // -1: none
    FillerRun runs[FILLER_RUNS_KEPT] = {};
    int32_t runCount = 0;  // runs noted; run n is kept at n % FILLER_RUNS_KEPT
};

// Notes filled sector `lba` in the trail: it extends the last run or opens a new one.
void NoteFiller(DeepTrail& trail, Lba lba);

// Sectors of a run tried as copy 1's start, from its last one down; pairings judged in
// full; and the most bad pairs a pairing may have, which keeps the trials of starts that
// pair nothing short.
constexpr int32_t FILLER_RUN_WALKED = 1024;
constexpr int32_t LOOK_BACK_TRIALS = 4;
constexpr int32_t LOOK_BACK_MOST_BAD = 16;

// Copy 1 of the copy 2 that starts at `copy2Start` (its first byte `media`), in a run of
// filler that ends before copy 2 with at least one sector that is not filler between,
// neither under the trail's bounds nor further than `searchWindow` back. Every start in
// the runs is tried, the oldest run first and each from its first sector on, so that the
// filler that opens the file system wins over a filled sector inside copy 1: the pairing
// with the fewest bad pairs counts (the earliest of those that tie, the longest copy), as
// long as fewer than half its pairs and no more than LOOK_BACK_MOST_BAD are bad and it
// judges as a FAT (fat_likeness.h). A
// copy 1 too long reaches into what follows copy 2, whose pairs are bad unless it is as
// blank as the end of the FAT. True when a pairing counts, with the FAT compared in fatRun.
bool LookBackForCopy1(Lba copy2Start, uint8_t media, const DeepTrail& trail, int32_t searchWindow,
                      const DriveParams& params);

// For a candidate whose twin lies `fatSize` sectors ahead, with filler less than a copy
// behind it: whether the candidate lies inside a copy 1 of that size whose head the filler
// hid, a sector that opens as a FAT's sector 0 does by chance (two end-of-chain entries,
// say). The starts in the runs whose copy 2 opens as a FAT does are tried and judged as
// above. True then, with that FAT in fatRun.
bool LookBackAtSize(Lba candidate, int32_t fatSize, const DeepTrail& trail, const DriveParams& params);
