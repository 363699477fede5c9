#include "fatsearch/second_fat.h"

#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"
#include "fatsearch/result_table.h"
#include "platform/platform.h"

namespace {

int32_t SearchWindow(Lba candidate, Lba lastLba) {
    if (candidate + FULL_WINDOW_ROOM <= lastLba) return SECOND_FAT_WINDOW;
    return (lastLba - candidate) / 2;
}

}  // namespace

SecondFatSearch SearchSecondFat(Lba candidate, const SectorBuffer& candidateSector,
                                const DriveParams& params, Lba lastLba) {
    const int32_t searchWindow = SearchWindow(candidate, lastLba);
    SecondFatSearch result;
    for (int32_t i = 1; i <= searchWindow; ++i) {
        ReadZeroed(ReadSector, fatRun.fat2Sector, candidate + i, params);  // a failed read simply does not match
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
        const bool fat1Read = ReadZeroed(ReadSector, fatRun.fat1Sector, k, params);
        const bool fat2Read = ReadZeroed(ReadSector2, fatRun.fat2Sector, k + fatRun.fatSize, params);
        CountPair(ClassifySectorPair(fatRun.fat1Sector, fatRun.fat2Sector, !(fat1Read && fat2Read)));
    }
}

void ExamineFatCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params) {
    const Lba lastLba = TotalSectors(params) - 1;
    fatRun.fat1Start = candidate;
    const SecondFatSearch search = SearchSecondFat(candidate, candidateSector, params, lastLba);
    if (!search.found) {
        platform::NoteFatRow({candidate, 0, 0, 0, 0, 0, false, true});
        PrintNotFoundRow(candidate, params);
        return;
    }
    fatRun.fat2Start = search.fat2Start;
    CompareFatPair(candidate, search.fat2Start, params);
    NoteFoundPair();
    PrintResultRow(candidate, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount, fatRun.badCount,
                   params);
}
