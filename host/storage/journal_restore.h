// Undoing a repair offline: every sector an undo journal saved is written back, newest
// first, once the journal is shown to belong to the disk (its sector count, and each
// saved sector holding either what the journal saved or what the run wrote). What it did
// is returned as values; host/cli words them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/storage/container_format.h"
#include "host/storage/storage_error.h"
#include "host/storage/undo_journal.h"

namespace host {

// Why a restore wrote nothing.
enum class RestoreRefusal : uint8_t {
    None,
    JournalUnreadable,  // the journal file cannot be read: `storage` holds the system's errno
    JournalNotAFile,    // the journal path is no regular file: `journalMode` tells what it is
    JournalRefused,     // the reader refused the journal: `journalFault` says why
    DiskUnopened,       // the disk cannot be opened: `storage` says why
    DiskIsContainer,    // the disk is a container (`container`): journals are of raw disks
    OtherSize,          // the journal's disk had `journalSectors`, this one has `diskSectors`
    SectorUnreadable,   // saved sector `lba` of the disk cannot be read
    SectorChanged,      // saved sector `lba` holds neither the saved nor the written contents
    NotWritable,        // the disk cannot be opened for writing: `storage` says why
};

struct RestoredSector {
    uint64_t lba = 0;
    SaveState state = SaveState::InFlight;  // what the run that wrote the journal did with it
    bool restored = true;                   // false: its write back failed (a dry run: true)
};

struct RestoreRun {
    RestoreRefusal refusal = RestoreRefusal::None;
    StorageError storage;  // why the journal or the disk could not be read or written
    JournalProblem journalFault;
    mode_t journalMode = 0;
    ContainerFormat container = ContainerFormat::None;
    uint64_t journalSectors = 0, diskSectors = 0;
    uint64_t lba = 0;
    bool tornTail = false;       // the journal's last record was cut short and is ignored
    bool runUnfinished = false;  // the run that wrote it did not end, and the journal is whole
    std::vector<RestoredSector> sectors;  // every save, newest first; empty when refused
    size_t saves = 0;                     // saves the journal holds (before any damage)
    size_t written = 0;                   // sectors written back
    size_t failed = 0;                    // sectors whose write back failed
    JournalProblem damage;  // where a damaged journal stopped being read; none: it is whole

    bool Restored() const { return refusal == RestoreRefusal::None && failed == 0 && !damage.Any(); }
};

// Restores (or, with `dryRun`, checks) `diskPath` from the journal; returns run.Restored().
// A journal damaged after its header is restored up to the damage, and then false.
bool RestoreFromJournal(const std::string& journalPath, const std::string& diskPath, bool dryRun, RestoreRun& run);

}  // namespace host
