#include "fatsearch/second_fat.h"

#include "driver/bytes.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/result_table.h"

namespace {

int32_t SearchWindow(Lba candidate, Lba lastLba) {
    if (candidate + FULL_WINDOW_ROOM <= lastLba) return SECOND_FAT_WINDOW;
    return (lastLba - candidate) / 2;
}

void CountPair(SectorPairClass pairClass) {
    switch (pairClass) {
        case SectorPairClass::Good: ++fatRun.goodCount; break;
        case SectorPairClass::Repairable: ++fatRun.repairableCount; break;
        case SectorPairClass::Bad: ++fatRun.badCount; break;
    }
}

}  // namespace

SecondFatSearch SearchSecondFat(Lba candidate, const SectorBuffer& candidateSector,
                                const DriveParams& params, Lba lastLba) {
    const int32_t window = SearchWindow(candidate, lastLba);
    SecondFatSearch result;
    for (int32_t i = 1; i <= window; ++i) {
        FillBytes(fatRun.fat2Sector.bytes, 0, SECTOR_SIZE);
        ReadSector(fatRun.fat2Sector, candidate + i, params);  // a failed read simply does not match
        if (SectorsEqual(fatRun.fat2Sector, candidateSector)) {
            result.found = true;
            result.fat2Start = candidate + i;
            break;
        }
    }
    return result;
}

void CompareFatPair(Lba fat1Start, Lba fat2Start, const DriveParams& params) {
    fatRun.fatSize = fat2Start - fat1Start;
    fatRun.goodCount = fatRun.repairableCount = fatRun.badCount = 0;
    for (Lba k = fat1Start; k < fat2Start; ++k) {
        FillBytes(fatRun.fat1Sector.bytes, 0, SECTOR_SIZE);
        const bool fat1Read = ReadSector(fatRun.fat1Sector, k, params) == FLAG_TRUE;
        FillBytes(fatRun.fat2Sector.bytes, 0, SECTOR_SIZE);
        const bool fat2Read = ReadSector2(fatRun.fat2Sector, k + fatRun.fatSize, params) == FLAG_TRUE;
        CountPair(ClassifySectorPair(fatRun.fat1Sector, fatRun.fat2Sector, !(fat1Read && fat2Read)));
    }
}

void ExamineFatCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params) {
    const Lba lastLba = TotalSectors(params) - 1;
    fatRun.fat1Start = candidate;
    const SecondFatSearch search = SearchSecondFat(candidate, candidateSector, params, lastLba);
    if (!search.found) {
        PrintNotFoundRow(candidate, params);
        return;
    }
    fatRun.fat2Start = search.fat2Start;
    CompareFatPair(candidate, search.fat2Start, params);
    PrintResultRow(candidate, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount, fatRun.badCount,
                   params);
}
