#include "fatsearch/candidate_scan.h"

#include "base/exit_codes.h"
#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/second_fat.h"
#include "platform/platform.h"

namespace {

// Reads one candidate and examines it when it opens a FAT; false when it could not be read.
bool ExamineCandidate(Lba candidate, const DriveParams& params) {
    if (ReadSector(fatRun.candidateSector, candidate, params) != FLAG_TRUE) return false;
    if (HasFatSignature(fatRun.candidateSector)) ExamineFatCandidate(candidate, fatRun.candidateSector, params);
    return true;
}

}  // namespace

void ScanDiskForFats(const DriveParams& params) {
    const int32_t s = params.sectorsPerTrack;
    const Lba lastLba = TotalSectors(params) - 1;
    const int32_t sectorsPerCylinder = params.heads * s;
    const int32_t offsets[4] = {1, 32, s + 1, s + 32};
    int32_t unreadableCount = 0;

    // A geometry without sectors has no cylinder to step through.
    for (Lba cylinderStart = 0; sectorsPerCylinder > 0 && cylinderStart <= lastLba;
         cylinderStart += sectorsPerCylinder) {
        platform::NoteScanPosition(cylinderStart, lastLba);
        for (int32_t offset : offsets) {
            const Lba candidate = cylinderStart + offset + (cylinderStart == 0 ? s : 0);
            if (candidate + CANDIDATE_ROOM > lastLba) continue;
            if (!ExamineCandidate(candidate, params)) ++unreadableCount;
        }
    }
    platform::NoteScanDone(unreadableCount);
    if (fatRun.rowCount == 0) PrintLine("None found.");
    if (unreadableCount > 0) PrintLine("There was sectors, which could not be read.");
    platform::Exit(EXIT_OK);
}
