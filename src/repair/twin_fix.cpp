// TWINFIX: copy 1 made equal to copy 2 wherever both sectors of a pair were read.
#include "driver/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "repair/drive_lock.h"
#include "repair/examination_state.h"
#include "fatsearch/pair_reads.h"
#include "repair/progress_line.h"
#include "platform/platform.h"
#include "repair/repair_modes.h"
#include "repair/repair_write.h"
#include "repair/run_end.h"

namespace {

// Writes the copy-2 sector of pair `k` over its copy-1 twin when they differ; true when
// a write succeeded. Copy 2 leads here, so it takes ReadSector.
bool CopyPair(Lba k, const DriveParams& params) {
    const bool fat2Read = ReadZeroed(ReadSector, fatRun.fat2Sector, k + fatRun.fatSize, params);
    const bool fat1Read = ReadZeroed(ReadSector2, fatRun.fat1Sector, k, params);
    if (!fat1Read || !fat2Read || SectorsEqual(fatRun.fat1Sector, fatRun.fat2Sector)) return false;
    return WriteRepairSector(fatRun.fat2Sector, k, 1, params);
}

}  // namespace

void CopyFat2OverFat1(const DriveParams& params) {
    if (fatRun.badCount == 0) EndRefused("This Quorvan version cannot do this.");
    if (!examination.fat2SignatureOk) EndRefused("This Twinfix version cannot do this.");
    if (!IsBiosDrive(params.driveCode)) EndRefused("Cannot repair in this mode.");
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
