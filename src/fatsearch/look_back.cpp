#include "fatsearch/look_back.h"

#include "fatsearch/fat_likeness.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"

namespace {

// The highest filled sector below `below` and not under `lowest`, or -1. The sectors are
// read in ascending runs of the read-ahead's length, so that each run costs one call.
Lba NearestFillerBelow(Lba below, Lba lowest, const DriveParams& params) {
    for (Lba end = below; end > lowest;) {
        const Lba start = end - lowest > READ_AHEAD_SECTORS ? end - READ_AHEAD_SECTORS : lowest;
        Lba filler = -1;
        for (Lba lba = start; lba < end; ++lba)
            if (ReadZeroed(ReadSector, fatRun.fat2Sector, lba, params) && IsFdiskFilled(fatRun.fat2Sector))
                filler = lba;
        if (filler >= 0) return filler;
        end = start;
    }
    return -1;
}

// Whether copy 1 starting at `fat1Start` pairs with copy 2 at `copy2Start`, judged in full.
bool PairsAsFat(Lba fat1Start, Lba copy2Start, const DriveParams& params) {
    fatRun.fat1Start = fat1Start;
    fatRun.fat2Start = copy2Start;
    fatRun.fatSize = copy2Start - fat1Start;
    return JudgeFatPair(params) == FatVerdict::Fat && fatRun.badCount == 0;
}

}  // namespace

bool LookBackForCopy1(Lba copy2Start, const DriveParams& params, Lba lowest, int32_t searchWindow) {
    const Lba lastLba = TotalSectors(params) - 1;
    const Lba deepest = copy2Start - lowest > searchWindow ? copy2Start - searchWindow : lowest;
    const Lba filler = NearestFillerBelow(copy2Start, deepest, params);
    if (filler < 0 || filler + 1 == copy2Start) return false;
    const Lba told = filler + 1;  // copy 1's sector `shift` when copy 1 starts `shift` sectors earlier
    int32_t trials = 0;
    bool patternRead = false;
    for (int32_t shift = 1; trials < LOOK_BACK_TRIALS; ++shift) {
        const Lba fat1Start = told - shift;
        const int32_t fatSize = copy2Start - fat1Start;
        if (fat1Start < deepest || fatSize - 1 > lastLba - copy2Start) return false;
        if (!patternRead && !ReadZeroed(ReadSector, fatRun.fat1Sector, told, params)) return false;
        patternRead = true;
        if (!ReadZeroed(ReadSector2, fatRun.fat2Sector, copy2Start + shift, params) ||
            !SectorsEqual(fatRun.fat1Sector, fatRun.fat2Sector))
            continue;
        ++trials;
        if (PairsAsFat(fat1Start, copy2Start, params)) return true;
        patternRead = false;  // the judgement read other sectors into both buffers
    }
    return false;
}
