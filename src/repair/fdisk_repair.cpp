// REPAIR: fdisk's filler sectors rewritten from their twins, in either copy.
#include "base/refusal.h"
#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"
#include "repair/drive_lock.h"
#include "platform/platform.h"
#include "repair/repair_modes.h"
#include "repair/repair_write.h"
#include "repair/run_end.h"

namespace {

// Writes the intact twin over the filled sector of pair `k`; true when a write succeeded.
// Equal twins are never written: both are filled or neither is.
bool RepairPair(Lba k, const DriveParams& params) {
    if (!ReadFatPair(k, PairOrder::Copy1First, params).BothRead()) return false;
    const bool fat1Filled = IsFdiskFilled(fatRun.fat1Sector);
    const bool fat2Filled = IsFdiskFilled(fatRun.fat2Sector);
    if (fat1Filled && !fat2Filled) return WriteRepairSector(fatRun.fat2Sector, k, 1, params);
    if (fat2Filled && !fat1Filled) return WriteRepairSector(fatRun.fat1Sector, k + fatRun.fatSize, 2, params);
    return false;
}

}  // namespace

void RepairFatPair(const DriveParams& params) {
    if (fatRun.badCount > 0) Refuse("This Quorvan version cannot repair this.");
    if (!IsBiosDrive(params.driveCode)) Refuse("Cannot repair in this mode.");
    PrintEmptyLine();
    int32_t repairedCount = 0;
    LockPhysicalDrive(params.driveCode);
    for (Lba k = fatRun.fat1Start; k < fatRun.fat2Start; ++k) {
        platform::NotePairPosition(k - fatRun.fat1Start, fatRun.fatSize);
        if (RepairPair(k, params)) ++repairedCount;
    }
    EndRepair(repairedCount);
}
