// Where a test build stacks layers of its own into a disk opened for writing: one around
// the file its undo journal appends to, one around the disk under the undo layer. The
// program sets neither, so nothing a test injects can reach a user's repair.
#pragma once

#include <functional>
#include <memory>

#include "host/storage/disk_layer.h"
#include "host/storage/journal_file.h"

namespace host {

struct WriteSeam {
    std::function<std::unique_ptr<JournalFile>(std::unique_ptr<JournalFile>)> journal;
    std::function<std::unique_ptr<DiskLayer>(DiskLayer& disk)> disk;
};

// The seam of this process: empty unless a test filled it.
WriteSeam& ProcessWriteSeam();

}  // namespace host
