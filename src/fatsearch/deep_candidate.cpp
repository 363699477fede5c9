#include "fatsearch/deep_candidate.h"

#include "fatsearch/fat_entries.h"
#include "fatsearch/fat_likeness.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/look_back.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/result_table.h"
#include "fatsearch/second_fat.h"
#include "platform/platform.h"

namespace {

using platform::LeftOutReason;

DeepOutcome ReportFat(const DriveParams& params) {
    NoteFoundPair();
    PrintResultRow(fatRun.fat1Start, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount, fatRun.badCount,
                   params);
    return {true, fatRun.fat2Start + fatRun.fatSize};
}

LeftOutReason ReasonOf(FatVerdict verdict) {
    return verdict == FatVerdict::InvalidEntries ? LeftOutReason::InvalidEntries : LeftOutReason::NotFatShaped;
}

DeepOutcome JudgeTwins(Lba candidate, Lba fat2Start, uint8_t media, const DriveParams& params) {
    fatRun.fat1Start = candidate;
    fatRun.fat2Start = fat2Start;
    fatRun.fatSize = fat2Start - candidate;
    const FatVerdict verdict = JudgeFatPair(media, params);
    if (verdict == FatVerdict::Fat) return ReportFat(params);
    platform::NoteFatRow({candidate, fat2Start, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount,
                          fatRun.badCount, true, false, ReasonOf(verdict)});
    return {false, candidate + 1, fat2Start};
}

// How long a copy can be whose sector 0 is `sector`. F9h to FFh are the media bytes of
// floppy formats, FAT12 all; sectors of program data and bitmaps open FFh FFh FFh often,
// so this keeps their search short too.
int32_t LongestCopyOpening(const SectorBuffer& sector) {
    const uint8_t media = sector.bytes[0];
    if (!MediaCanBe(FatType::Fat16, media)) return LongestPaddedCopy(FatType::Fat12);
    return OpensAsFat32(sector.bytes) ? FAT32_LONGEST_COPY : SECOND_FAT_WINDOW;
}

}  // namespace

int32_t DeepSearchWindow(Lba candidate, const SectorBuffer& candidateSector, Lba lastLba) {
    const int32_t longest = LongestCopyOpening(candidateSector);
    const int32_t room = lastLba - candidate;  // sectors after the candidate
    const int32_t withinDisk = room / 2 + room % 2;
    return longest < withinDisk ? longest : withinDisk;
}

void FollowDeepTrail(DeepTrail& trail, Lba lba, const uint8_t* sector) {
    for (uint16_t i = 0; i < SECTOR_SIZE; ++i)
        if (sector[i] != FDISK_FILL_BYTE) return;
    trail.lastFiller = lba;
}

DeepOutcome ExamineDeepCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                                 const DeepTrail& trail) {
    const int32_t window = DeepSearchWindow(candidate, candidateSector, TotalSectors(params) - 1);
    const SecondFatSearch ahead = SearchSecondFatWithin(candidate, candidateSector, params, window);
    const uint8_t media = candidateSector.bytes[0];
    if (ahead.found && LookBackAtSize(candidate, ahead.fat2Start - candidate, trail, params)) return ReportFat(params);
    if (ahead.found) return JudgeTwins(candidate, ahead.fat2Start, media, params);
    if (LookBackForCopy1(candidate, media, trail, window, params)) return ReportFat(params);
    platform::NoteFatRow({candidate, 0, 0, 0, 0, 0, false, false, LeftOutReason::NoSecondCopy});
    return {false, candidate + 1};
}
