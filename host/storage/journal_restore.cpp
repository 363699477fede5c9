/*
 * Reads the whole journal into memory and parses it, opens the disk read-only, compares the two,
 * and only then writes the saved sectors back. Each step needs the one before it to succeed, and a
 * failing step leaves its reason in the caller's RestoreRun, so a refusal comes before the first
 * write. That same run tells the steps whether reading went well, so it must come in fresh, with
 * no refusal set.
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
bool ReadJournalBytes(const std::string& path, std::vector<uint8_t>& bytes, RestoreRun& run) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return run.refusal = RestoreRefusal::JournalUnreadable, run.storage = SystemError(path), false;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        run.refusal = RestoreRefusal::JournalUnreadable, run.storage = SystemError(path);
    } else if (!S_ISREG(st.st_mode)) {
        run.refusal = RestoreRefusal::JournalNotAFile, run.journalMode = st.st_mode;
    } else {
        std::array<uint8_t, 65536> chunk;
        ssize_t n;
        while ((n = read(fd, chunk.data(), chunk.size())) > 0) bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
        if (n < 0) run.refusal = RestoreRefusal::JournalUnreadable, run.storage = SystemError(path);
    }
    close(fd);
    return run.refusal == RestoreRefusal::None;
}

bool ReadJournal(const std::string& path, Journal& journal, RestoreRun& run) {
    std::vector<uint8_t> bytes;
    if (!ReadJournalBytes(path, bytes, run)) return false;
    if (!ParseJournal(bytes.data(), bytes.size(), journal, run.journalFault))
        return run.refusal = RestoreRefusal::JournalRefused, false;
    return true;
}

// Each saved sector, by its newest save, must hold what the journal saved or what the
// run wrote over it; anything else means another disk, or one changed since.
bool Belongs(const Journal& journal, DiskStack& disk, RestoreRun& run) {
    if (disk.SectorCount() != journal.sectorCount) {
        run.journalSectors = journal.sectorCount, run.diskSectors = disk.SectorCount();
        return run.refusal = RestoreRefusal::OtherSize, false;
    }
    // Saves are in the order they were made, so a later one replaces an earlier one of the same
    // sector. With sector 7 saved as A and then as B, the disk is held against B and the CRC of
    // what was written over B.
    std::map<uint64_t, const JournalSave*> newest;
    for (const JournalSave& save : journal.saves) newest[save.lba] = &save;
    for (const auto& [lba, save] : newest) {
        std::array<uint8_t, SECTOR_BYTES> now{};
        // Set before the read, so that either refusal below names the sector.
        run.lba = lba;
        if (lba >= disk.SectorCount() || !disk.Read(lba, 1, now.data()))
            return run.refusal = RestoreRefusal::SectorUnreadable, false;
        if (now != save->before && Crc32c(now.data(), now.size()) != save->writtenCrc)
            return run.refusal = RestoreRefusal::SectorChanged, false;
    }
    return true;
}

}  // namespace

bool RestoreFromJournal(const std::string& journalPath, const std::string& diskPath, bool dryRun, RestoreRun& run) {
    Journal journal;
    DiskStack disk;
    if (!ReadJournal(journalPath, journal, run)) return false;
    // Offset 0, because the undo layer lies below the offset window and its sector numbers count
    // from the start of the file.
    if (!disk.Open(diskPath, 0, run.storage)) return run.refusal = RestoreRefusal::DiskUnopened, false;
    if (disk.Format() != ContainerFormat::None)
        return run.refusal = RestoreRefusal::DiskIsContainer, run.container = disk.Format(), false;
    if (!Belongs(journal, disk, run)) return false;
    run.tornTail = journal.tornTail;
    // A damaged journal may have lost its end record, so a missing one says nothing about the run
    // then.
    run.runUnfinished = !journal.ended && !journal.damage.Any();
    if (!dryRun) {
        // The default plan makes no new undo journal for the restore's own writes.
        const WriteOpening opening = disk.OpenForWriting(UndoPlan{});
        if (opening.access != WriteAccess::Granted)
            return run.refusal = RestoreRefusal::NotWritable, run.storage = opening.reason, false;
    }
    run.saves = journal.saves.size();
    // Newest first, so a sector saved as A and then as B ends up holding A, its contents before
    // the run. A failed write is counted and the loop goes on; a dry run lists each save as ok and
    // leaves `written` at 0.
    for (auto save = journal.saves.rbegin(); save != journal.saves.rend(); ++save) {
        const bool ok = dryRun || disk.Write(save->lba, 1, save->before.data()) == 0;
        run.sectors.push_back({save->lba, save->state, ok});
        if (!ok) ++run.failed;
        if (!dryRun && ok) ++run.written;
    }
    run.damage = journal.damage;
    return run.Restored();
}

}  // namespace host
