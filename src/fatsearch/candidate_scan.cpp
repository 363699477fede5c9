#include "fatsearch/candidate_scan.h"

#include "base/exit_codes.h"
#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/second_fat.h"
#include "platform/platform.h"

namespace {

struct CandidateOutcome {
    bool read = false;      // false: the candidate could not be read
    bool fatFound = false;  // a pair was found and its row printed
};

// Reads one candidate and examines it when it opens a FAT.
CandidateOutcome ExamineCandidate(Lba candidate, const DriveParams& params, CandidateRows rows) {
    CandidateOutcome outcome;
    outcome.read = ReadSector(fatRun.candidateSector, candidate, params) == FLAG_TRUE;
    if (!outcome.read) platform::NoteUnreadableCandidate(candidate);
    if (outcome.read && HasFatSignature(fatRun.candidateSector))
        outcome.fatFound = ExamineFatCandidate(candidate, fatRun.candidateSector, params, rows);
    return outcome;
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
            if (!ExamineCandidate(candidate, params, CandidateRows::All).read) ++unreadableCount;
        }
    }
    return unreadableCount;
}

// Every sector a candidate, in ascending order; the sectors of a FAT just reported, its
// second copy included, are passed over. Returns the unreadable count.
int32_t ScanEverySector(const DriveParams& params, Lba lastLba) {
    constexpr int32_t POSITION_NOTE_SECTORS = 4096;
    int32_t unreadableCount = 0;
    Lba nextNote = 0;
    for (Lba candidate = 0; candidate + CANDIDATE_ROOM <= lastLba;) {
        if (candidate >= nextNote) {
            platform::NoteScanPosition(candidate, lastLba);
            nextNote = candidate + POSITION_NOTE_SECTORS;
        }
        const CandidateOutcome outcome = ExamineCandidate(candidate, params, CandidateRows::FoundOnly);
        if (!outcome.read) ++unreadableCount;
        candidate = outcome.fatFound ? candidate + 2 * fatRun.fatSize : candidate + 1;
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
