// TWINFIX: copy 1 made equal to copy 2 wherever both sectors of a pair were read.
#include "base/refusal.h"
#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"
#include "repair/drive_lock.h"
#include "repair/examination_state.h"
#include "repair/percent_done.h"
#include "platform/platform.h"
#include "repair/repair_modes.h"
#include "repair/repair_write.h"
#include "repair/run_end.h"

namespace {

// Writes the copy-2 sector of pair `k` over its copy-1 twin when they differ; true when
// a write succeeded. fdisk's filler is never written over copy 1: REPAIR mends such a
// pair from copy 1.
bool CopyPair(Lba k, const DriveParams& params) {
    if (!ReadFatPair(k, PairOrder::Copy2First, params).BothRead()) return false;
    if (SectorsEqual(fatRun.fat1Sector, fatRun.fat2Sector) || IsFdiskFilled(fatRun.fat2Sector)) return false;
    return WriteRepairSector(fatRun.fat2Sector, k, 1, params);
}

}  // namespace

void CopyFat2OverFat1(const DriveParams& params) {
    if (fatRun.badCount == 0) Refuse("This Quorvan version cannot do this.");
    if (!examination.fat2SignatureOk) Refuse("This Twinfix version cannot do this.");
    if (!IsBiosDrive(params.driveCode)) Refuse("Cannot repair in this mode.");
    PrintEmptyLine();
    int32_t repairedCount = 0;
    int32_t percentShown = 0;
    LockPhysicalDrive(params.driveCode);
    for (Lba k = fatRun.fat1Start; k < fatRun.fat2Start; ++k) {
        platform::NotePairPosition(k - fatRun.fat1Start, fatRun.fatSize);
        if (CopyPair(k, params)) ++repairedCount;
        AdvanceProgress(repairedCount, examination.notGoodCount, percentShown);
    }
    CloseProgress(percentShown);
    EndRepair(repairedCount);
}
