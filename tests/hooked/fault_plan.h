// Faults a test stacks into the storage stack of a disk opened for writing, through the
// write seam: a layer over the disk that fails chosen writes or dies after one, and a
// journal file whose chosen appends fall short or whose syncs fail, or that dies once a
// record is durable. N counts the run's sector writes (and so the journal's saves) from 1;
// a batch of writes is saved in one append with one sync, so a fault on one of its
// records falls on that append.
//   kill-saved:N    SIGKILL once the save record of write N is durable (with its batch)
//   kill-written:N  SIGKILL once write N reached the disk, before its done mark
//   kill-done:N     SIGKILL once the done mark of write N is in the journal
//   eio:N, enospc:N write N fails with EIO or ENOSPC, writing nothing
//   torn:N          write N reaches the disk and then reports EIO
//   journal-full:N  the save record of write N is cut short by ENOSPC (later appends fit)
//   journal-sync:N  the sync of the save record of write N fails with EIO
//   journal-done:N  the done mark of write N is cut short by ENOSPC
//   journal-end:1   the end record is cut short by ENOSPC
//   journal-end-sync:1  the sync of the end record fails with EIO (the done marks rest on it)
// A plan is one or more of these, separated by commas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/storage/disk_layer.h"
#include "host/storage/journal_file.h"

namespace faults {

enum class Point { KillSaved, KillWritten, KillDone, DiskEio, DiskNoSpace, DiskTorn, JournalFull, JournalSync, JournalDone,
                   JournalEnd, JournalEndSync };

struct Fault {
    Point point;
    uint64_t write;
};

using Plan = std::vector<Fault>;

// False for a text of another shape.
bool ParsePlan(const std::string& text, Plan& plan);

// The disk layer and the journal file that carry out `plan` over what they wrap.
std::unique_ptr<host::DiskLayer> FaultDisk(host::DiskLayer& below, const Plan& plan);
std::unique_ptr<host::JournalFile> FaultJournal(std::unique_ptr<host::JournalFile> file, const Plan& plan);

// Puts both into this process's write seam; an empty plan empties it.
void InstallPlan(const Plan& plan);

}  // namespace faults
