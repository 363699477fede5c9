#include "fatsearch/look_back.h"

#include "fatsearch/fat_likeness.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"

namespace {

// The bad pairs of the FAT set in fatRun, read from the last pair back in ascending runs (a
// copy 1 that starts too early shows at the end first), or -1 as soon as more than `most`.
int32_t BadPairsFromTheEnd(int32_t most, const DriveParams& params) {
    int32_t bad = 0;
    for (int32_t end = fatRun.fatSize; end > 0;) {
        const int32_t start = end > READ_AHEAD_SECTORS ? end - READ_AHEAD_SECTORS : 0;
        for (int32_t k = start; k < end; ++k) {
            const PairRead read = ReadFatPair(fatRun.fat1Start + k, PairOrder::Copy1First, params);
            if (ClassifySectorPair(fatRun.fat1Sector, fatRun.fat2Sector, !read.BothRead()) == SectorPairClass::Bad &&
                ++bad > most)
                return -1;
        }
        end = start;
    }
    return bad;
}

void SetPairing(Lba fat1Start, Lba fat2Start) {
    fatRun.fat1Start = fat1Start;
    fatRun.fat2Start = fat2Start;
    fatRun.fatSize = fat2Start - fat1Start;
}

// The look-back under way: the pairing with the fewest bad pairs so far, and how many
// pairings were judged.
struct LookBack {
    Lba bestStart = -1;
    Lba bestCopy2 = 0;
    int32_t bestBad = 0;
    uint8_t bestMedia = 0;
    int32_t judged = 0;
    bool found = false;  // a pairing counts, compared in fatRun
    bool Over() const { return found || judged == LOOK_BACK_TRIALS; }
};

bool Judge(LookBack& look, uint8_t media, const DriveParams& params) {
    ++look.judged;
    look.found = JudgeFatPair(media, params) == FatVerdict::Fat;
    return look.found;
}

// Copy 1 at `fat1Start` with copy 2 at `fat2Start` (its first byte `media`), unless copy 2
// would end past the disk:
// without a bad pair it is judged at once; else it is the best so far when it has fewer
// bad pairs than that, fewer than half its pairs and at most LOOK_BACK_MOST_BAD.
void Try(LookBack& look, Lba fat1Start, Lba fat2Start, uint8_t media, const DriveParams& params) {
    SetPairing(fat1Start, fat2Start);
    if (fatRun.fatSize - 1 > TotalSectors(params) - 1 - fat2Start) return;
    const int32_t half = (fatRun.fatSize - 1) / 2;
    const int32_t tolerated = half < LOOK_BACK_MOST_BAD ? half : LOOK_BACK_MOST_BAD;
    const int32_t most = look.bestStart >= 0 ? look.bestBad - 1 : tolerated;
    const int32_t bad = BadPairsFromTheEnd(most, params);
    if (bad == 0) {
        Judge(look, media, params);
    } else if (bad > 0) {
        look.bestStart = fat1Start;
        look.bestCopy2 = fat2Start;
        look.bestBad = bad;
        look.bestMedia = media;
    }
}

// The best pairing with bad pairs, judged when no pairing without one counted.
bool Conclude(LookBack& look, const DriveParams& params) {
    if (look.found) return true;
    if (look.bestStart < 0 || look.judged == LOOK_BACK_TRIALS) return false;
    SetPairing(look.bestStart, look.bestCopy2);
    return Judge(look, look.bestMedia, params);
}

Lba Higher(Lba a, Lba b) { return a > b ? a : b; }

// The kept runs, oldest first, that end at or above `deepest` and below `below`: `visit`
// sees every start of each from its first sector on, at most FILLER_RUN_WALKED of them.
template <typename Visit>
void EachStart(const DeepTrail& trail, Lba deepest, Lba below, LookBack& look, Visit visit) {
    const int32_t oldest = trail.runCount > FILLER_RUNS_KEPT ? trail.runCount - FILLER_RUNS_KEPT : 0;
    for (int32_t n = oldest; n < trail.runCount && !look.Over(); ++n) {
        const FillerRun& run = trail.runs[n % FILLER_RUNS_KEPT];
        if (run.last < deepest || run.last >= below) continue;
        const Lba first = Higher(Higher(run.first, run.last + 1 - FILLER_RUN_WALKED), deepest);
        for (Lba start = first; start <= run.last && !look.Over(); ++start) visit(start);
    }
}

// The lowest sector a copy 1 may start at: above the FATs reported and the last boot sector.
Lba Floor(const DeepTrail& trail) { return Higher(trail.lowest, trail.lastBootSector + 1); }

}  // namespace

void NoteFiller(DeepTrail& trail, Lba lba) {
    FillerRun* last = trail.runCount > 0 ? &trail.runs[(trail.runCount - 1) % FILLER_RUNS_KEPT] : nullptr;
    if (last != nullptr && last->last + 1 == lba) {
        last->last = lba;
        return;
    }
    trail.runs[trail.runCount % FILLER_RUNS_KEPT] = {lba, lba};
    ++trail.runCount;
}

bool LookBackForCopy1(Lba copy2Start, uint8_t media, const DeepTrail& trail, int32_t searchWindow,
                      const DriveParams& params) {
    const Lba deepest = Higher(copy2Start - searchWindow, Floor(trail));
    LookBack look;
    // The run ends two sectors before copy 2 at the latest: copy 1 holds a sector that is not filler.
    EachStart(trail, deepest, copy2Start - 1, look, [&](Lba start) { Try(look, start, copy2Start, media, params); });
    return Conclude(look, params);
}

bool LookBackAtSize(Lba candidate, int32_t fatSize, const DeepTrail& trail, const DriveParams& params) {
    const Lba deepest = Higher(candidate - fatSize + 1, Floor(trail));
    LookBack look;
    EachStart(trail, deepest, candidate, look, [&](Lba start) {
        const Lba copy2Start = start + fatSize;
        if (!ReadZeroed(ReadSector2, fatRun.fat2Sector, copy2Start, params) ||
            !HasDeepFatSignature(fatRun.fat2Sector.bytes))
            return;
        Try(look, start, copy2Start, fatRun.fat2Sector.bytes[0], params);
    });
    return Conclude(look, params);
}
