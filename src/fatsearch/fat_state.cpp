/*
 * Defines the single fatRun that the other files fill and read in place of passing a FAT around.
 */
#include "fatsearch/fat_state.h"

#include "base/bytes.h"
#include "platform/platform.h"

FatRunState fatRun;

void ResetFatRunState() {
    FillBytes(&fatRun, 0, sizeof fatRun);
    // Must follow the zero fill, which covers this buffer too.
    FillBytes(fatRun.candidateSector.bytes, ' ', SECTOR_SIZE);
}

void CountPair(SectorPairClass pairClass) {
    switch (pairClass) {
        case SectorPairClass::Good: ++fatRun.goodCount; break;
        case SectorPairClass::Repairable: ++fatRun.repairableCount; break;
        case SectorPairClass::Bad: ++fatRun.badCount; break;
    }
}

void NoteFoundPair() {
    // Reads the counts from fatRun, so the comparison must have finished.
    platform::NoteFatRow({fatRun.fat1Start, fatRun.fat2Start, fatRun.fatSize, fatRun.goodCount,
                          fatRun.repairableCount, fatRun.badCount, true, true,
                          platform::LeftOutReason::None});
}
