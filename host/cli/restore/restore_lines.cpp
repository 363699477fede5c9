/*
 * Puts the result of a journal restore into words, split in two: RestoreLines gives the notes and
 * the sectors, RestoreError the reason for a refusal, for failed writes or for a damaged journal.
 * Both read the same finished RestoreRun and change nothing. When a refusal is set, RestoreLines
 * stops after its notes and RestoreError gives the refusal alone. JournalFaultText supplies the
 * wording for a refused journal as well as for one that was read up to its damage.
 */
#include "host/cli/restore/restore_lines.h"

#include "host/bytes/number_text.h"

#include "host/cli/notices/storage_words.h"

namespace host {

namespace {

// Tells what the run had done to the sector before the restore, not how the restore went.
const char* StateText(SaveState state) {
    switch (state) {
        case SaveState::Written: return "written by the run";
        case SaveState::Failed: return "its write failed";
        // InFlight takes the final return, the wording for a write that was begun and has no known
        // end.
        case SaveState::InFlight: break;
    }
    return "the run stopped while writing it";
}

// Why nothing was written, or "" when the restore went ahead.
std::string RefusalText(const RestoreRun& run, const std::string& journalPath, const std::string& diskPath) {
    // Built before the switch because both the unreadable and the changed sector name it; the
    // other refusals leave it unused.
    const std::string sector = "sector " + Grouped(run.lba) + " of " + diskPath;
    switch (run.refusal) {
        case RestoreRefusal::None: return "";
        case RestoreRefusal::JournalUnreadable: return StorageErrorText(run.storage);
        case RestoreRefusal::JournalRefused: return journalPath + ": " + JournalFaultText(run.journalFault);
        case RestoreRefusal::JournalNotAFile: return journalPath + ": " + FileKind(run.journalMode) + ", not an undo journal";
        case RestoreRefusal::DiskUnopened: return StorageErrorText(run.storage);
        case RestoreRefusal::DiskIsContainer:
            return diskPath + ": " + ContainerInWords(run.container) + "; undo journals are of raw disks";
        case RestoreRefusal::OtherSize:
            // Both sizes are given so that the user can tell which disk the journal belongs to.
            return "the journal is of a disk of " + Counted(run.journalSectors, "sector", "sectors") + ", " + diskPath +
                   " has " + Grouped(run.diskSectors) + ": not this disk; nothing was written";
        case RestoreRefusal::SectorUnreadable: return sector + " cannot be read; nothing was written";
        case RestoreRefusal::SectorChanged:
            return sector + " holds neither what the journal saved nor what the run wrote: the journal is not of this "
                            "disk, or the disk changed since; nothing was written";
        case RestoreRefusal::NotWritable: return "cannot write " + StorageErrorText(run.storage) + "; nothing was written";
    }
    return "";
}

}  // namespace

std::vector<std::string> RestoreLines(const RestoreRun& run, const std::string& diskPath, bool dryRun) {
    std::vector<std::string> lines;
    // The two notes on the journal come before the refusal test, so they are given even when
    // nothing was restored.
    if (run.tornTail) lines.push_back("the journal's last record was cut short and is ignored");
    if (run.runUnfinished)
        lines.push_back("the run that wrote the journal did not end (it was stopped, or the journal took no more)");
    // The reason is left to RestoreError; sector lines and a count would suggest work that was not
    // done.
    if (run.refusal != RestoreRefusal::None) return lines;
    const std::string verb = dryRun ? "would restore" : "restored";
    // In a dry run s.restored picks "would restore", so the same flag serves for a real write and
    // for a planned one.
    for (const RestoredSector& s : run.sectors)
        lines.push_back((s.restored ? verb : "could not restore") + " sector " + std::to_string(s.lba) + " (" +
                        StateText(s.state) + ")");
    // With 3 saves and 1 failed this reads "restored 2 of 3 saved sectors of" and the disk's path.
    lines.push_back(verb + " " + std::to_string(run.saves - run.failed) + " of " + std::to_string(run.saves) +
                    " saved sectors of " + diskPath);
    return lines;
}

std::string RestoreError(const RestoreRun& run, const std::string& journalPath, const std::string& diskPath,
                         bool dryRun) {
    // A refusal excludes the parts below, which speak of sectors and saves already dealt with.
    if (run.refusal != RestoreRefusal::None) return RefusalText(run, journalPath, diskPath);
    std::string error;
    if (run.failed > 0) error = Counted(run.failed, "sector", "sectors") + " of " + diskPath + " could not be written back";
    // A damaged journal gives back what its whole records hold, and says where it stopped.
    if (run.damage.Any()) {
        // Failed writes and a damaged journal can occur in one run; both then share the line,
        // parted by a semicolon.
        if (!error.empty()) error += "; ";
        // The text for RecordDamaged already opens with "damaged", so the prefix is left out
        // there: "is damaged at byte 1,200", but "is damaged: a done mark without its save at byte
        // 1,200". With 5 saves it goes on "; the 5 saves before it were restored, any after it
        // were not".
        error += journalPath + " is " + (run.damage.fault == JournalFault::RecordDamaged ? "" : "damaged: ") +
                 JournalFaultText(run.damage) + "; the " + Grouped(run.saves) + " saves before it were " + (dryRun ? "checked" : "restored") +
                 ", any after it were not";
    }
    return error;
}

std::string JournalFaultText(const JournalProblem& p) {
    // p.number is a byte position for the faults that append this text, but the journal's version
    // for OtherVersion, so that case must not use it.
    const std::string at = " at byte " + Grouped(p.number);
    switch (p.fault) {
        case JournalFault::None: return "";
        case JournalFault::NotAJournal: return "not an undo journal of quorvan";
        case JournalFault::HeaderDamaged: return "its header is damaged";
        case JournalFault::OtherVersion: return "journal version " + Grouped(p.number) + "; this quorvan reads versions 1 and 2";
        case JournalFault::OtherSectorSize: return "its sector size is not 512 bytes";
        case JournalFault::BytesAfterEnd: return "bytes after its end record" + at;
        case JournalFault::RecordDamaged: return "damaged" + at;
        case JournalFault::SaveOutOfSequence: return "a save record out of sequence" + at;
        case JournalFault::DoneWithoutSave: return "a done mark without its save" + at;
        case JournalFault::EndMiscounts: return "an end record that does not count the saves" + at;
    }
    return "";
}

}  // namespace host
