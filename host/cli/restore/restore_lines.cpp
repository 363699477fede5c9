#include "host/cli/restore/restore_lines.h"

#include "host/storage/disk_image.h"

namespace host {

namespace {

const char* StateText(SaveState state) {
    switch (state) {
        case SaveState::Written: return "written by the run";
        case SaveState::Failed: return "its write failed";
        case SaveState::InFlight: break;
    }
    return "the run stopped while writing it";
}

// Why nothing was written, or "" when the restore went ahead.
std::string RefusalText(const RestoreRun& run, const std::string& journalPath, const std::string& diskPath) {
    const std::string sector = "sector " + std::to_string(run.lba) + " of " + diskPath;
    switch (run.refusal) {
        case RestoreRefusal::None: return "";
        case RestoreRefusal::JournalUnreadable:
        case RestoreRefusal::JournalRefused: return journalPath + ": " + run.detail;
        case RestoreRefusal::JournalNotAFile: return journalPath + ": " + FileKind(run.journalMode) + ", not an undo journal";
        case RestoreRefusal::DiskUnopened: return run.detail;
        case RestoreRefusal::DiskIsContainer:
            return diskPath + ": " + ContainerInWords(run.container) + "; undo journals are of raw disks";
        case RestoreRefusal::OtherSize:
            return "the journal is of a disk of " + std::to_string(run.journalSectors) + " sectors, " + diskPath +
                   " has " + std::to_string(run.diskSectors) + ": not this disk; nothing was written";
        case RestoreRefusal::SectorUnreadable: return sector + " cannot be read; nothing was written";
        case RestoreRefusal::SectorChanged:
            return sector + " holds neither what the journal saved nor what the run wrote: the journal is not of this "
                            "disk, or the disk changed since; nothing was written";
        case RestoreRefusal::NotWritable: return "cannot write " + run.detail + "; nothing was written";
    }
    return "";
}

}  // namespace

std::vector<std::string> RestoreLines(const RestoreRun& run, const std::string& diskPath, bool dryRun) {
    std::vector<std::string> lines;
    if (run.tornTail) lines.push_back("the journal's last record was cut short and is ignored");
    if (run.runUnfinished)
        lines.push_back("the run that wrote the journal did not end (it was stopped, or the journal took no more)");
    if (run.refusal != RestoreRefusal::None) return lines;
    const std::string verb = dryRun ? "would restore" : "restored";
    for (const RestoredSector& s : run.sectors)
        lines.push_back((s.restored ? verb : "could not restore") + " sector " + std::to_string(s.lba) + " (" +
                        StateText(s.state) + ")");
    lines.push_back(verb + " " + std::to_string(run.saves - run.failed) + " of " + std::to_string(run.saves) +
                    " saved sectors of " + diskPath);
    return lines;
}

std::string RestoreError(const RestoreRun& run, const std::string& journalPath, const std::string& diskPath,
                         bool dryRun) {
    if (run.refusal != RestoreRefusal::None) return RefusalText(run, journalPath, diskPath);
    std::string error;
    if (run.failed > 0) error = std::to_string(run.failed) + " sectors of " + diskPath + " could not be written back";
    // A damaged journal gives back what its whole records hold, and says where it stopped.
    if (!run.damage.empty()) {
        if (!error.empty()) error += "; ";
        error += journalPath + " is " + (run.damage.rfind("damaged", 0) == 0 ? "" : "damaged: ") + run.damage +
                 "; the " + std::to_string(run.saves) + " saves before it were " + (dryRun ? "checked" : "restored") +
                 ", any after it were not";
    }
    return error;
}

}  // namespace host
