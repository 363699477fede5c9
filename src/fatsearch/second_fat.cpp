/*
 * Finds a candidate's second copy by comparing the sectors after it with the candidate, then
 * compares the two copies pair by pair. The distance to the match is taken as the FAT's size.
 * ExamineFatCandidate runs the steps in order through fatRun: the search sets the start and size,
 * the comparison needs both and sets the counts, and the note and the row report them.
 */
#include "fatsearch/second_fat.h"

#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/result_table.h"
#include "platform/platform.h"

namespace {

int32_t SearchWindow(Lba candidate, Lba lastLba) {
    // Near the disk's end the window is halved so that a second copy as long as the first still
    // fits: with 2001 sectors after candidate 1000, the farthest twin starts at 2000 and ends at
    // 2999.
    if (candidate + FULL_WINDOW_ROOM <= lastLba) return SECOND_FAT_WINDOW;
    return (lastLba - candidate) / 2;
}

// The class the platform is told: a bad pair with a sector not read is unreadable.
platform::PairClass NotedClass(SectorPairClass pairClass, const PairRead& read) {
    // Tested before the class, because ClassifySectorPair returns Bad for a failed read as well
    // and the switch could not tell the two apart.
    if (!read.BothRead()) return platform::PairClass::Unreadable;
    switch (pairClass) {
        case SectorPairClass::Good: return platform::PairClass::Good;
        case SectorPairClass::Repairable: return platform::PairClass::Repairable;
        case SectorPairClass::Bad: break;
    }
    return platform::PairClass::Bad;
}

}  // namespace

SecondFatSearch SearchSecondFat(Lba candidate, const SectorBuffer& candidateSector,
                                const DriveParams& params, Lba lastLba) {
    return SearchSecondFatWithin(candidate, candidateSector, params, SearchWindow(candidate, lastLba));
}

// The candidate's sector must not be fatRun.fat2Sector: each read overwrites that buffer, which
// would then equal itself at once. The nearest match wins, and a window of 0 or less finds
// nothing.
SecondFatSearch SearchSecondFatWithin(Lba candidate, const SectorBuffer& candidateSector,
                                      const DriveParams& params, int32_t searchWindow) {
    SecondFatSearch result;
    for (int32_t i = 1; i <= searchWindow; ++i) {
        // An unreadable sector never matches, whatever its buffer holds: an ATA drive hands
        // over the words of a sector it read with an error.
        if (!ReadZeroed(ReadSector, fatRun.fat2Sector, candidate + i, params)) continue;
        if (SectorsEqual(fatRun.fat2Sector, candidateSector)) {
            result.found = true;
            result.fat2Start = candidate + i;
            break;
        }
    }
    return result;
}

void CompareFatPair(const DriveParams& params, PairVisitor visit) {
    fatRun.goodCount = fatRun.repairableCount = fatRun.badCount = 0;
    for (Lba k = fatRun.fat1Start; k < fatRun.fat2Start; ++k) {
        platform::NotePairPosition(k - fatRun.fat1Start, fatRun.fatSize);
        const PairRead read = ReadFatPair(k, PairOrder::Copy1First, params);
        // Runs before the pair is counted, so a visitor sees the totals of the earlier pairs only.
        if (visit != nullptr) visit(read);
        const SectorPairClass pairClass = ClassifySectorPair(fatRun.fat1Sector, fatRun.fat2Sector, !read.BothRead());
        CountPair(pairClass);
        platform::NotePairClass(k - fatRun.fat1Start, NotedClass(pairClass, read));
    }
}

void ExamineFatCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params) {
    const Lba lastLba = TotalSectors(params) - 1;
    fatRun.fat1Start = candidate;
    const SecondFatSearch search = SearchSecondFat(candidate, candidateSector, params, lastLba);
    if (!search.found) {
        // Zeros are given outright, since fatRun may still hold the size and counts of an earlier
        // candidate.
        platform::NoteFatRow({candidate, 0, 0, 0, 0, 0, false, true, platform::LeftOutReason::None});
        PrintNotFoundRow(candidate, params);
        return;
    }
    fatRun.fat2Start = search.fat2Start;
    fatRun.fatSize = search.fat2Start - candidate;
    CompareFatPair(params);
    NoteFoundPair();
    PrintResultRow(candidate, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount, fatRun.badCount,
                   params);
}
