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
    // Resumes behind copy 2: copies at 1000 and 1200 with size 200 give 1400.
    return {true, fatRun.fat2Start + fatRun.fatSize};
}

// Called only for verdicts other than Fat.
LeftOutReason ReasonOf(FatVerdict verdict) {
    return verdict == FatVerdict::InvalidEntries ? LeftOutReason::InvalidEntries : LeftOutReason::NotFatShaped;
}

DeepOutcome JudgeTwins(Lba candidate, Lba fat2Start, uint8_t media, const DriveParams& params) {
    // JudgeFatPair is not handed the positions, so they must be in fatRun first. The copies are
    // taken as adjacent, which makes their distance the size.
    fatRun.fat1Start = candidate;
    fatRun.fat2Start = fat2Start;
    fatRun.fatSize = fat2Start - candidate;
    const FatVerdict verdict = JudgeFatPair(media, params);
    if (verdict == FatVerdict::Fat) return ReportFat(params);
    platform::NoteFatRow({candidate, fat2Start, fatRun.fatSize, fatRun.goodCount, fatRun.repairableCount,
                          fatRun.badCount, true, false, ReasonOf(verdict)});
    // Only the candidate is passed over, as a real FAT may start between the two. The twin is
    // handed back so that the scan does not examine it again.
    return {false, candidate + 1, fat2Start};
}

// The longest FAT32 copy 1 at the candidate whose file system fits in the `sectorsLeft`
// sectors from it: its two copies and a data area of at least a sixteenth of the clusters
// its entries name past the padding, at one sector each. Formatters size a FAT for the
// clusters there are; the sixteenth leaves room for a disk image cut short.
int32_t LongestFat32CopyFitting(int32_t sectorsLeft) {
    constexpr uint32_t CLUSTERS_A_SECTOR = 128 / 16;
    const uint32_t padding = static_cast<uint32_t>(MOST_CLUSTER_SECTORS);
    // copy * 2 + (copy - padding) * CLUSTERS_A_SECTOR <= sectorsLeft
    const uint32_t fitting =
        (static_cast<uint32_t>(sectorsLeft) + padding * CLUSTERS_A_SECTOR) / (2 + CLUSTERS_A_SECTOR);
    return fitting < FAT32_LONGEST_COPY ? static_cast<int32_t>(fitting) : FAT32_LONGEST_COPY;
}

// How long a copy can be whose sector 0 is `sector`, with `sectorsLeft` sectors from it to
// the disk's end. F9h to FFh are the media bytes of floppy formats, FAT12 all; sectors of
// program data and bitmaps open FFh FFh FFh often, so this keeps their search short too.
int32_t LongestCopyOpening(const SectorBuffer& sector, int32_t sectorsLeft) {
    const uint8_t media = sector.bytes[0];
    if (!MediaCanBe(FatType::Fat16, media)) return LongestPaddedCopy(FatType::Fat12);
    return OpensAsFat32(sector.bytes) ? LongestFat32CopyFitting(sectorsLeft) : SECOND_FAT_WINDOW;
}

// The first sector equal to the candidate among the `searchWindow` sectors after it, short
// of a boot sector: copy 1 holds none, so a twin past one is another file system's FAT.
SecondFatSearch SearchTwinInVolume(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                                   int32_t searchWindow) {
    SecondFatSearch result;
    for (int32_t i = 1; i <= searchWindow; ++i) {
        // An unreadable sector never matches, whatever its buffer holds.
        if (!ReadZeroed(ReadSector, fatRun.fat2Sector, candidate + i, params)) continue;
        if (IsBootSector(fatRun.fat2Sector.bytes)) break;
        if (SectorsEqual(fatRun.fat2Sector, candidateSector)) {
            result.found = true;
            result.fat2Start = candidate + i;
            break;
        }
    }
    return result;
}

}  // namespace

int32_t DeepSearchWindow(Lba candidate, const SectorBuffer& candidateSector, Lba lastLba) {
    const int32_t room = lastLba - candidate;  // sectors after the candidate
    const int32_t longest = LongestCopyOpening(candidateSector, room + 1);
    const int32_t withinDisk = room / 2 + room % 2;
    return longest < withinDisk ? longest : withinDisk;
}

void FollowDeepTrail(DeepTrail& trail, Lba lba, const uint8_t* sector) {
    if (IsBootSector(sector)) trail.lastBootSector = lba;
    for (uint16_t i = 0; i < SECTOR_SIZE; ++i)
        if (sector[i] != FDISK_FILL_BYTE) return;
    NoteFiller(trail, lba);
}

DeepOutcome ExamineDeepCandidate(Lba candidate, const SectorBuffer& candidateSector, const DriveParams& params,
                                 const DeepTrail& trail) {
    const int32_t window = DeepSearchWindow(candidate, candidateSector, TotalSectors(params) - 1);
    const SecondFatSearch ahead = SearchTwinInVolume(candidate, candidateSector, params, window);
    const uint8_t media = candidateSector.bytes[0];
    if (ahead.found && LookBackAtSize(candidate, ahead.fat2Start - candidate, trail, params)) return ReportFat(params);
    if (ahead.found) return JudgeTwins(candidate, ahead.fat2Start, media, params);
    if (LookBackForCopy1(candidate, media, trail, window, params)) return ReportFat(params);
    platform::NoteFatRow({candidate, 0, 0, 0, 0, 0, false, false, LeftOutReason::NoSecondCopy});
    return {false, candidate + 1};
}
