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

// The first sector of the run of filler that ends at the trail's last filler, not under
// `deepest` and at most FILLER_RUN_WALKED sectors below its end.
Lba FillerRunStart(const DeepTrail& trail, Lba deepest, const DriveParams& params) {
    const Lba filler = trail.lastFiller;
    const Lba walkedTo = filler - deepest > FILLER_RUN_WALKED ? filler - FILLER_RUN_WALKED : deepest;
    const Lba runStart = NearestUnfilledBelow(filler, walkedTo, params) + 1;  // 0 when nothing lies below
    return runStart > walkedTo ? runStart : walkedTo;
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

enum class Pairing : uint8_t { Ruled, Judged, Counts };

// Copy 1 at `fat1Start` with copy 2 at `fat2Start`: ruled out at once when copy 2 would
// end past the disk or a pair is bad, else judged as a FAT, and counts when it is one
// with no bad pair (compared in fatRun).
Pairing Pair(Lba fat1Start, Lba fat2Start, uint8_t media, const DriveParams& params) {
    fatRun.fat1Start = fat1Start;
    fatRun.fat2Start = fat2Start;
    fatRun.fatSize = fat2Start - fat1Start;
    if (fatRun.fatSize - 1 > TotalSectors(params) - 1 - fat2Start || !NoBadPairFromTheEnd(params))
        return Pairing::Ruled;
    return JudgeFatPair(media, params) == FatVerdict::Fat && fatRun.badCount == 0 ? Pairing::Counts : Pairing::Judged;
}

}  // namespace

bool LookBackForCopy1(Lba copy2Start, uint8_t media, const DeepTrail& trail, int32_t searchWindow,
                      const DriveParams& params) {
    const Lba deepest = copy2Start - trail.lowest > searchWindow ? copy2Start - searchWindow : trail.lowest;
    if (trail.lastFiller < deepest || trail.lastFiller + 1 >= copy2Start) return false;
    int32_t trials = 0;
    for (Lba fat1Start = FillerRunStart(trail, deepest, params); fat1Start <= trail.lastFiller; ++fat1Start) {
        const Pairing pairing = Pair(fat1Start, copy2Start, media, params);
        if (pairing == Pairing::Counts) return true;
        if (pairing == Pairing::Judged && ++trials == LOOK_BACK_TRIALS) return false;
    }
    return false;
}

bool LookBackAtSize(Lba candidate, int32_t fatSize, const DeepTrail& trail, const DriveParams& params) {
    const Lba deepest = candidate - trail.lowest >= fatSize ? candidate - fatSize + 1 : trail.lowest;
    if (trail.lastFiller < deepest) return false;
    int32_t trials = 0;
    for (Lba fat1Start = FillerRunStart(trail, deepest, params); fat1Start <= trail.lastFiller; ++fat1Start) {
        const Lba copy2Start = fat1Start + fatSize;
        if (!ReadZeroed(ReadSector2, fatRun.fat2Sector, copy2Start, params) ||
            !HasDeepFatSignature(fatRun.fat2Sector.bytes))
            continue;
        const Pairing pairing = Pair(fat1Start, copy2Start, fatRun.fat2Sector.bytes[0], params);
        if (pairing == Pairing::Counts) return true;
        if (pairing == Pairing::Judged && ++trials == LOOK_BACK_TRIALS) return false;
    }
    return false;
}
