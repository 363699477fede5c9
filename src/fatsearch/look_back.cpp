#include "fatsearch/look_back.h"

#include "fatsearch/fat_likeness.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"

namespace {

bool FillerAt(Lba lba, const DriveParams& params) {
    return ReadZeroed(ReadSector, fatRun.fat2Sector, lba, params) && IsFdiskFilled(fatRun.fat2Sector);
}

// The highest sector in [lowest, below) that is not filled, or -1. The sectors are read in
// ascending runs of the read-ahead's length, so that each run costs one call.
Lba NearestUnfilledBelow(Lba below, Lba lowest, const DriveParams& params) {
    for (Lba end = below; end > lowest;) {
        const Lba start = end - lowest > READ_AHEAD_SECTORS ? end - READ_AHEAD_SECTORS : lowest;
        Lba found = -1;
        for (Lba lba = start; lba < end; ++lba)
            if (!FillerAt(lba, params)) found = lba;
        if (found >= 0) return found;
        end = start;
    }
    return -1;
}

// Whether no pair of the FAT set in fatRun is bad, read from the last pair back in
// ascending runs: a copy 1 that starts too early shows at the end first.
bool NoBadPairFromTheEnd(const DriveParams& params) {
    for (int32_t end = fatRun.fatSize; end > 0;) {
        const int32_t start = end > READ_AHEAD_SECTORS ? end - READ_AHEAD_SECTORS : 0;
        for (int32_t k = start; k < end; ++k) {
            const PairRead read = ReadFatPair(fatRun.fat1Start + k, PairOrder::Copy1First, params);
            if (ClassifySectorPair(fatRun.fat1Sector, fatRun.fat2Sector, !read.BothRead()) == SectorPairClass::Bad)
                return false;
        }
        end = start;
    }
    return true;
}

}  // namespace

bool LookBackForCopy1(Lba copy2Start, uint8_t media, const DeepTrail& trail, int32_t searchWindow,
                      const DriveParams& params) {
    const Lba lastLba = TotalSectors(params) - 1;
    const Lba deepest = copy2Start - trail.lowest > searchWindow ? copy2Start - searchWindow : trail.lowest;
    const Lba filler = trail.lastFiller;
    if (filler < deepest || filler + 1 >= copy2Start) return false;
    const Lba walkedTo = filler - deepest > FILLER_RUN_WALKED ? filler - FILLER_RUN_WALKED : deepest;
    const Lba runStart = NearestUnfilledBelow(filler, walkedTo, params) + 1;  // 0 when nothing lies below
    int32_t trials = 0;
    for (Lba fat1Start = runStart > walkedTo ? runStart : walkedTo; fat1Start <= filler; ++fat1Start) {
        fatRun.fat1Start = fat1Start;
        fatRun.fat2Start = copy2Start;
        fatRun.fatSize = copy2Start - fat1Start;
        if (fatRun.fatSize - 1 > lastLba - copy2Start || !NoBadPairFromTheEnd(params)) continue;
        if (JudgeFatPair(media, params) == FatVerdict::Fat && fatRun.badCount == 0) return true;
        if (++trials == LOOK_BACK_TRIALS) return false;
    }
    return false;
}
