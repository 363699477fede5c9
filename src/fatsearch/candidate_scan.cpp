#include "fatsearch/candidate_scan.h"

#include "base/exit_codes.h"
#include "base/text_output.h"
#include "fatsearch/deep_candidate.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/second_fat.h"
#include "platform/platform.h"

namespace {

// Counts a candidate that could not be read and tells the platform where it is.
void NoteUnreadable(Lba candidate, int32_t& unreadableCount) {
    ++unreadableCount;
    platform::NoteUnreadableCandidate(candidate);
}

// Four candidates in every cylinder, where DOS puts a FAT; returns the unreadable count.
int32_t ScanCylinders(const DriveParams& params, Lba lastLba) {
    const int32_t s = params.sectorsPerTrack;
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
            if (ReadSector(fatRun.candidateSector, candidate, params) != FLAG_TRUE)
                NoteUnreadable(candidate, unreadableCount);
            else if (HasFatSignature(fatRun.candidateSector))
                ExamineFatCandidate(candidate, fatRun.candidateSector, params);
        }
    }
    return unreadableCount;
}

// Every sector with one after it a candidate, in ascending order; the sectors of a FAT
// just reported, its second copy included, are passed over, and so is the twin of a pair
// just judged no FAT. Returns the unreadable count.
int32_t ScanEverySector(const DriveParams& params, Lba lastLba) {
    constexpr int32_t POSITION_NOTE_SECTORS = 4096;
    int32_t unreadableCount = 0;
    Lba nextNote = 0;
    DeepTrail trail;
    Lba twinLeftOut = -1;  // the twin of the last pair judged no FAT
    for (Lba candidate = 0; candidate < lastLba;) {
        if (candidate >= nextNote) {
            platform::NoteScanPosition(candidate, lastLba);
            nextNote = candidate + POSITION_NOTE_SECTORS;
        }
        const bool read = ReadSector(fatRun.candidateSector, candidate, params) == FLAG_TRUE;
        if (!read) NoteUnreadable(candidate, unreadableCount);
        if (!read || candidate == twinLeftOut || !HasDeepFatSignature(fatRun.candidateSector.bytes)) {
            if (read) FollowDeepTrail(trail, candidate, fatRun.candidateSector.bytes);
            ++candidate;
            continue;
        }
        const DeepOutcome outcome = ExamineDeepCandidate(candidate, fatRun.candidateSector, params, trail);
        if (outcome.fatFound) trail.lowest = outcome.resumeAt;
        if (outcome.twinLeftOut >= 0) twinLeftOut = outcome.twinLeftOut;
        candidate = outcome.resumeAt;
    }
    return unreadableCount;
}

}  // namespace

void ScanDiskForFats(const DriveParams& params) {
    const Lba lastLba = TotalSectors(params) - 1;
    // One port transfer per sector makes the deep scan a BIOS disk's alone.
    const bool deep = platform::GetRunOptions().deepScan && IsBiosDrive(params.driveCode);
    const int32_t unreadableCount = deep ? ScanEverySector(params, lastLba) : ScanCylinders(params, lastLba);
    platform::NoteScanDone(unreadableCount);
    if (fatRun.rowCount == 0) PrintLine("None found.");
    if (unreadableCount > 0) PrintLine("There was sectors, which could not be read.");
    platform::Exit(EXIT_OK);
}
