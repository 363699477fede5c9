// What the core tells about its run (platform.h's notes), for the program around it.
// Each call has an empty default, so that an observer takes only what it needs.
// After every note comes Noted with its kind: an observer that does the same at each
// note (stopping the run, counting notes) takes that one call alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/pc/drive_codes.h"
#include "platform/platform.h"

namespace host {

inline bool IsBiosRun(const platform::RunNote& run) { return run.driveCode >= FIRST_BIOS_DRIVE_CODE; }
// The BIOS disk (0: disk 1) or the ATA position (0: PM) that the run works on.
inline size_t DiskIndex(const platform::RunNote& run) {
    return static_cast<size_t>(IsBiosRun(run) ? run.driveCode - FIRST_BIOS_DRIVE_CODE : run.driveCode - 1);
}

// A sector of the run by cylinder and head (from 0) and sector (from 1) over its geometry.
struct RunPlace {
    int64_t cylinder;
    int64_t head;
    int64_t sector;
};
inline int64_t SectorsPerCylinder(const platform::RunNote& run) { return int64_t{run.heads} * run.sectorsPerTrack; }
inline RunPlace PlaceOf(int64_t lba, const platform::RunNote& run) {
    return {lba / SectorsPerCylinder(run), lba / run.sectorsPerTrack % run.heads, lba % run.sectorsPerTrack + 1};
}

enum class NoteKind : uint8_t {
    Run,
    ScanPosition,
    FatRow,
    ScanDone,
    Examination,
    PairPosition,
    PairClass,
    UnreadableCandidate,
    SectorWrite,
    RepairDone,
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void Run(const platform::RunNote&) {}
    virtual void ScanPosition(int32_t /*lba*/, int32_t /*lastLba*/) {}
    virtual void FatRow(const platform::FatRowNote&) {}
    virtual void ScanDone(int32_t /*unreadableCount*/) {}
    virtual void Examination(const platform::ExaminationNote&) {}
    virtual void PairPosition(int32_t /*pair*/, int32_t /*pairCount*/) {}
    virtual void PairClass(int32_t /*pair*/, platform::PairClass) {}
    virtual void UnreadableCandidate(int32_t /*lba*/) {}
    virtual void SectorWrite(const platform::SectorWriteNote&) {}
    virtual void RepairDone(int32_t /*repairedCount*/) {}
    virtual void Noted(NoteKind) {}
};

}  // namespace host
