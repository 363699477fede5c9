/*
 * Walks both copies in step, counting FAT-shaped sectors for each copy and sorting each pair into
 * one class. The pair counts restart here, but the shape counts continue from their present
 * values, so the examination state must be reset beforehand.
 */
#include "repair/examine_pairs.h"

#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "repair/examination_state.h"
#include "repair/fat_shape.h"
#include "fatsearch/pair_reads.h"
#include "platform/platform.h"

namespace {

// Reads one sector of a copy; counts it when it has FAT shape.
bool ReadAndJudge(SectorReader read, SectorBuffer& sector, Lba lba, const DriveParams& params, int32_t& shapeCount) {
    if (!ReadZeroed(read, sector, lba, params)) return false;
    if (LooksLikeFat(sector)) ++shapeCount;
    return true;
}

}  // namespace

void ExamineFatPairs(const DriveParams& params) {
    fatRun.goodCount = fatRun.repairableCount = fatRun.badCount = 0;
    for (Lba k = fatRun.fat1Start; k < fatRun.fat2Start; ++k) {
        platform::NotePairPosition(k - fatRun.fat1Start, fatRun.fatSize);
        const bool fat1Read = ReadAndJudge(ReadSector, fatRun.fat1Sector, k, params, examination.looksLikeFat1Count);
        // Read even when copy 1 failed, so that its shape still counts; with start 63 and size
        // 100, sector 63 pairs with 163.
        const bool fat2Read = ReadAndJudge(ReadSector2, fatRun.fat2Sector, k + fatRun.fatSize, params,
                                           examination.looksLikeFat2Count);
        CountPair(ClassifySectorPair(fatRun.fat1Sector, fatRun.fat2Sector, !(fat1Read && fat2Read)));
    }
}
