/*
 * Finds the disk that a finished run examined, from the drive code in its record, then looks for
 * file systems on it and hands each finding out twice: as a notice line and as JSON in the run's
 * facts.
 */
#include "host/cli/file_system_run.h"

#include "host/filesystem/finding_json.h"
#include "host/filesystem/inference.h"

namespace host {

DiskLayer* ExaminedDisk(VirtualPc& pc, AtaController* ata, const RunRecord& record) {
    if (!record.run) return nullptr;
    const int16_t code = record.run->driveCode;
    if (code >= FIRST_BIOS_DRIVE_CODE) {
        auto& disks = pc.Bios().Disks();
        const size_t index = static_cast<size_t>(code - FIRST_BIOS_DRIVE_CODE);
        return index < disks.size() ? &disks[index].storage : nullptr;
    }
    // ATA codes 1 to 4 stand for positions 0 to 3. The result points into `ata`, or into `pc`
    // above, and is null without a drive.
    if (ata == nullptr || code < 1 || code > 4) return nullptr;
    AtaDrive* drive = ata->Drive(static_cast<AtaPosition>(code - 1));
    return drive != nullptr ? &drive->Storage() : nullptr;
}

bool RunFileSystems(DiskLayer* disk, const RunRecord& record, const MachineOptions& options, RunFacts& facts,
                    const std::function<void(const std::string&)>& notice) {
    if (!options.fileSystems && options.recoverDir.empty()) return true;
    // A missing disk fails the run only if files were to be recovered.
    if (disk == nullptr) return notice("no disk was examined: no file system to look for"), options.recoverDir.empty();
    std::vector<platform::FatRowNote> rows;
    for (const platform::FatRowNote& row : record.rows)
        if (row.printed) rows.push_back(row);
    const std::vector<FileSystemFinding> findings = FindFileSystems(*disk, rows);
    for (const FileSystemFinding& f : findings) {
        notice(FindingLine(f));
        // Keyed by `fat1Lba`: a later finding with the same one replaces the earlier.
        facts.fileSystems[f.fat1Lba] = FindingJson(f);
    }
    return true;
}

}  // namespace host
