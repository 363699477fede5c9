#include "fatsearch/deep_candidate.h"

#include "fatsearch/fat_entries.h"
#include "fatsearch/fat_likeness.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/look_back.h"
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

DeepOutcome JudgeTwins(Lba candidate, Lba fat2Start, const DriveParams& params) {
    fatRun.fat1Start = candidate;
    fatRun.fat2Start = fat2Start;
    fatRun.fatSize = fat2Start - candidate;
    const FatVerdict verdict = JudgeFatPair(params);
    if (verdict == FatVerdict::Fat) return ReportFat(params);
    platform::NoteFatRow({candidate, fat2Start, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount,
                          fatRun.badCount, true, false, ReasonOf(verdict)});
    return {false, candidate + 1, fat2Start};
}

}  // namespace

int32_t DeepSearchWindow(Lba candidate, const SectorBuffer& candidateSector, Lba lastLba) {
    const int32_t longest = OpensAsFat32(candidateSector.bytes) ? FAT32_LONGEST_COPY : SECOND_FAT_WINDOW;
    const int32_t room = lastLba - candidate;  // sectors after the candidate
    const int32_t withinDisk = room / 2 + room % 2;
    return longest < withinDisk ? longest : withinDisk;
}

DeepOutcome ExamineDeepCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                                 Lba lowest) {
    const int32_t window = DeepSearchWindow(candidate, candidateSector, TotalSectors(params) - 1);
    const SecondFatSearch ahead = SearchSecondFatWithin(candidate, candidateSector, params, window);
    if (ahead.found) return JudgeTwins(candidate, ahead.fat2Start, params);
    if (LookBackForCopy1(candidate, params, lowest, window)) return ReportFat(params);
    platform::NoteFatRow({candidate, 0, 0, 0, 0, 0, false, false, LeftOutReason::NoSecondCopy});
    return {false, candidate + 1};
}
