// The comparison of the two copies at the examined location, pair by pair.
#pragma once

#include "disk/drive_params.h"

// Counts every pair into the pair counts of fatRun, which start at 0, and every readable
// sector of FAT shape into the examination's counts. Copy 1 is read through ReadSector,
// copy 2 through ReadSector2, so that each stream keeps its own read-ahead.
void ExamineFatPairs(const DriveParams& params);
