// The FAT under examination: state of the run shared by the scan, the examination and
// the repairs.
#pragma once

#include <stdint.h>

#include "disk/sector_io.h"
#include "fatsearch/pair_class.h"

struct FatRunState {
    Lba fat1Start;
    Lba fat2Start;
    int32_t fatSize;
    int32_t goodCount;
    int32_t repairableCount;
    int32_t badCount;
    int32_t rowCount;  // result rows printed so far
    SectorBuffer candidateSector;
    SectorBuffer fat1Sector;
    SectorBuffer fat2Sector;
};

extern FatRunState fatRun;

// Adds 1 to the count of the pair's class.
void CountPair(SectorPairClass pairClass);

// Tells the platform of the pair in the state, found and compared, as its row shows it.
void NoteFoundPair();

// Sets the state as the run starts: counts 0, buffers zero, the candidate 512 blanks.
void ResetFatRunState();
