#include "fatsearch/candidate_scan.h"

#include "base/bytes.h"
#include "base/exit_codes.h"
#include "base/text_output.h"
#include "disk/bios_disk.h"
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

// The deep scan's place: the next candidate, the last one (every sector with one after it),
// where the next position note is due, the unreadable count, the filler behind the
// candidate and the twin of the last pair judged no FAT.
struct EverySector {
    Lba candidate;
    Lba lastCandidate;
    Lba nextNote;
    int32_t unreadableCount;
    DeepTrail trail;
    Lba twinLeftOut;
};

constexpr int32_t POSITION_NOTE_SECTORS = 4096;

void NotePosition(EverySector& scan, Lba lastLba) {
    if (scan.candidate < scan.nextNote) return;
    platform::NoteScanPosition(scan.candidate, lastLba);
    scan.nextNote = scan.candidate + POSITION_NOTE_SECTORS;
}

// The deep scan's step, the same wherever the sector was read: the candidate's sector
// (nullptr: it could not be read) examined when it may open a FAT, else noted in the
// trail, and the scan moved past it, or past the FAT reported and its second copy.
void TakeCandidate(EverySector& scan, const SectorBuffer* sector, const DriveParams& params) {
    if (sector == nullptr) {
        NoteUnreadable(scan.candidate, scan.unreadableCount);
        ++scan.candidate;
        return;
    }
    if (scan.candidate == scan.twinLeftOut || !HasDeepFatSignature(sector->bytes)) {
        FollowDeepTrail(scan.trail, scan.candidate, sector->bytes);
        ++scan.candidate;
        return;
    }
    if (sector != &fatRun.candidateSector) CopyBytes(fatRun.candidateSector.bytes, sector->bytes, SECTOR_SIZE);
    const DeepOutcome outcome = ExamineDeepCandidate(scan.candidate, fatRun.candidateSector, params, scan.trail);
    if (outcome.fatFound) scan.trail.lowest = outcome.resumeAt;
    if (outcome.twinLeftOut >= 0) scan.twinLeftOut = outcome.twinLeftOut;
    scan.candidate = outcome.resumeAt;
}

// The candidates below `end`, each read on its own through the sector cache.
void ScanSectorBySector(EverySector& scan, Lba end, const DriveParams& params, Lba lastLba) {
    while (scan.candidate < end) {
        NotePosition(scan, lastLba);
        const bool read = ReadSector(fatRun.candidateSector, scan.candidate, params) == FLAG_TRUE;
        TakeCandidate(scan, read ? &fatRun.candidateSector : nullptr, params);
    }
}

// The candidates of one transfer of `count` sectors from scan.candidate, each taken where
// it landed in `run`; a run that cannot be read is read again sector by sector.
void ScanRun(EverySector& scan, SectorBuffer* run, uint16_t count, const DriveParams& params, Lba lastLba) {
    const Lba first = scan.candidate;
    if (BiosReadSectors(run->bytes, static_cast<uint16_t>(count * SECTOR_SIZE), params, first, count) != FLAG_TRUE)
        return ScanSectorBySector(scan, first + count, params, lastLba);
    while (scan.candidate < first + count) {
        NotePosition(scan, lastLba);
        TakeCandidate(scan, &run[scan.candidate - first], params);
    }
}

// Every sector with one after it a candidate, in ascending order; the sectors of a FAT
// just reported, its second copy included, are passed over, and so is the twin of a pair
// just judged no FAT. With a buffer lent by the platform the sectors
// come in runs of one transfer each, laid one after another through the buffer; without
// one, one by one. Returns the unreadable count.
int32_t ScanEverySector(const DriveParams& params, Lba lastLba) {
    constexpr uint16_t MOST_PER_TRANSFER = 127;
    EverySector scan{0, lastLba - 1, 0, 0, DeepTrail{}, -1};
    const platform::RunOptions options = platform::GetRunOptions();
    const uint16_t bufferSectors = options.transferSectors;
    if (options.transferBuffer == nullptr || bufferSectors == 0) {
        ScanSectorBySector(scan, scan.lastCandidate + 1, params, lastLba);
        return scan.unreadableCount;
    }
    // The buffer holds whole sectors, byte-aligned as a SectorBuffer is.
    SectorBuffer* buffer = reinterpret_cast<SectorBuffer*>(options.transferBuffer);
    uint16_t at = 0;  // where in the buffer the next run goes
    while (scan.candidate <= scan.lastCandidate) {
        const Lba left = scan.lastCandidate - scan.candidate + 1;
        const uint16_t room = static_cast<uint16_t>(bufferSectors - at);
        uint16_t count = room < MOST_PER_TRANSFER ? room : MOST_PER_TRANSFER;
        if (left < count) count = static_cast<uint16_t>(left);
        ScanRun(scan, buffer + at, count, params, lastLba);
        at = static_cast<uint16_t>(at + count == bufferSectors ? 0 : at + count);
    }
    return scan.unreadableCount;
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
