// The deep scan's examination of one candidate (a sector with HasDeepFatSignature): its
// second copy searched ahead, or copy 1 looked for behind it, and the pair judged as a FAT
// before it gets a row. What it leaves out is noted, never printed.
#pragma once

#include <stdint.h>

#include "disk/sector_io.h"
#include "fatsearch/look_back.h"

struct DeepOutcome {
    bool fatFound = false;  // a row was printed
    Lba resumeAt = 0;       // the next sector to test: after the FAT reported, or after the candidate
    Lba twinLeftOut = -1;   // the twin of a pair judged no FAT, which is no candidate of its own
};

// How far the second copy of `candidate` is searched: as long as a copy can be (the
// default window; the longest FAT12 copy, padded, for a floppy's media byte; for a
// candidate that opens as FAT32 does, the longest FAT32 copy whose file system, with a
// data area of a sixteenth of the clusters it names, fits by `lastLba`), and never so far that
// copy 2 would end past `lastLba`. The search stops short at a boot sector.
int32_t DeepSearchWindow(Lba candidate, const SectorBuffer& candidateSector, Lba lastLba);

// Notes in the trail the 512 bytes the scan read at `lba`, in place: a boot sector, or
// fdisk's filler; the first byte alone tells most sectors apart from both.
void FollowDeepTrail(DeepTrail& trail, Lba lba, const uint8_t* sector);

DeepOutcome ExamineDeepCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                                 const DeepTrail& trail);
