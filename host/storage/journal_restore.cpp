/*
 * Puts a disk back from its undo journal in stages that each can refuse: the journal is read and
 * parsed, the disk opened and its format checked, then its sectors compared with the saves. Only
 * after that is write access asked for and the saves written back. Progress goes to the run's
 * lines and trouble to its error, whose being empty is what success means.
 */
#include "host/storage/journal_restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "host/storage/crc32c.h"
#include "host/storage/disk_image.h"
#include "host/storage/disk_stack.h"

namespace host {

namespace {

// The bytes of the journal file; what is not a file (a FIFO is never waited on) is refused.
bool ReadJournalBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = path + ": " + std::strerror(errno), false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = path + ": " + FileKind(st.st_mode) + ", not an undo journal";
    } else {
        std::array<uint8_t, 65536> chunk;
        ssize_t n;
        while ((n = read(fd, chunk.data(), chunk.size())) > 0) bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
        if (n < 0) error = path + ": " + std::strerror(errno);
    }
    close(fd);
    // The error text doubles as the result, so it must be empty on entry.
    return error.empty();
}

bool ReadJournal(const std::string& path, Journal& journal, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadJournalBytes(path, bytes, error)) return false;
    if (!ParseJournal(bytes.data(), bytes.size(), journal, error)) return error = path + ": " + error, false;
    return true;
}

const char* StateText(SaveState state) {
    switch (state) {
        case SaveState::Written: return "written by the run";
        case SaveState::Failed: return "its write failed";
        case SaveState::InFlight: break;
    }
    // InFlight leaves the switch to end here, as would a value outside the enumeration.
    return "the run stopped while writing it";
}

// Each saved sector, by its newest save, must hold what the journal saved or what the
// run wrote over it; anything else means another disk, or one changed since.
bool Belongs(const Journal& journal, DiskStack& disk, std::string& error) {
    // Checked before any sector is read, and it settles the commonest mismatch at once.
    if (disk.SectorCount() != journal.sectorCount) {
        error = "the journal is of a disk of " + std::to_string(journal.sectorCount) + " sectors, " + disk.Path() +
                " has " + std::to_string(disk.SectorCount()) + ": not this disk";
        return false;
    }
    std::map<uint64_t, const JournalSave*> newest;
    // Later saves replace earlier ones of the same sector. If a sector went from A to B and then
    // to C, its newest save holds B and the checksum of C, so B or C passes; testing the first
    // save would wrongly turn C away. The pointers lead into the journal's own list, which must
    // not change meanwhile.
    for (const JournalSave& save : journal.saves) newest[save.lba] = &save;
    for (const auto& [lba, save] : newest) {
        std::array<uint8_t, SECTOR_BYTES> now{};
        if (lba >= disk.SectorCount() || !disk.Read(lba, 1, now.data()))
            return error = "sector " + std::to_string(lba) + " of " + disk.Path() + " cannot be read", false;
        // The saved bytes are compared whole, but of what the run wrote the journal gives only a
        // checksum, so that side is matched by CRC.
        if (now != save->before && Crc32c(now.data(), now.size()) != save->writtenCrc) {
            error = "sector " + std::to_string(lba) + " of " + disk.Path() +
                    " holds neither what the journal saved nor what the run wrote: the journal is not of this "
                    "disk, or the disk changed since";
            return false;
        }
    }
    return true;
}

}  // namespace

bool RestoreFromJournal(const std::string& journalPath, const std::string& diskPath, bool dryRun, RestoreRun& run) {
    Journal journal;
    DiskStack disk;
    // The journal comes first, so an unreadable one ends the call before the disk is opened.
    if (!ReadJournal(journalPath, journal, run.error) || !disk.Open(diskPath, 0, run.error)) return false;
    if (disk.Format() != ContainerFormat::None)
        return run.error = diskPath + ": " + ContainerInWords(disk.Format()) + "; undo journals are of raw disks",
               false;
    // This must stay ahead of the opening for writing, so that a journal of another disk changes
    // nothing. A dry run goes through it as well.
    if (!Belongs(journal, disk, run.error)) return run.error += "; nothing was written", false;
    if (journal.tornTail) run.lines.push_back("the journal's last record was cut short and is ignored");
    if (!journal.ended && journal.damage.empty())
        run.lines.push_back("the run that wrote the journal did not end (it was stopped, or the journal took no more)");
    if (!dryRun) {
        // A dry run skips this step, so its success does not show that write access would be
        // granted.
        const WriteOpening opening = disk.OpenForWriting(UndoPlan{});
        if (opening.access != WriteAccess::Granted)
            return run.error = "cannot write " + opening.reason + "; nothing was written", false;
    }
    const char* verb = dryRun ? "would restore" : "restored";
    size_t failed = 0;
    // Newest first, so that the oldest save of a sector is written last: with saves A and then B,
    // the sector ends as A, its content before the run. The other order would leave B.
    for (auto save = journal.saves.rbegin(); save != journal.saves.rend(); ++save) {
        // On a dry run the write is never reached and the save counts as good. A failed write does
        // not stop the loop; the older saves are still tried.
        const bool ok = dryRun || disk.Write(save->lba, 1, save->before.data()) == 0;
        if (!ok) ++failed;
        if (!dryRun && ok) ++run.written;
        run.lines.push_back(std::string(ok ? verb : "could not restore") + " sector " + std::to_string(save->lba) +
                            " (" + StateText(save->state) + ")");
    }
    // Saves are counted, not distinct sectors: a sector saved twice counts twice, and 5 saves with
    // one failure give "4 of 5".
    run.lines.push_back(std::string(verb) + " " + std::to_string(journal.saves.size() - failed) + " of " +
                        std::to_string(journal.saves.size()) + " saved sectors of " + diskPath);
    if (failed > 0) run.error = std::to_string(failed) + " sectors of " + diskPath + " could not be written back";
    // A damaged journal gives back what its whole records hold, and says where it stopped.
    if (!journal.damage.empty()) {
        // Failed writes and a damaged journal can both occur, so the second message is joined to
        // the first.
        if (!run.error.empty()) run.error += "; ";
        // rfind from position 0 tests only the start of the text, so "damaged" is not said twice.
        run.error += journalPath + " is " + (journal.damage.rfind("damaged", 0) == 0 ? "" : "damaged: ") +
                     journal.damage + "; the " + std::to_string(journal.saves.size()) +
                     " saves before it were " + (dryRun ? "checked" : "restored") +
                     ", any after it were not";
    }
    return run.error.empty();
}

}  // namespace host
