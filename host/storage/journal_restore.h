// Undoing a repair offline: every sector an undo journal saved is written back, newest
// first, once the journal is shown to belong to the disk (its sector count, and each
// saved sector holding either what the journal saved or what the run wrote).
#pragma once

#include <string>
#include <vector>

#include "host/storage/undo_journal.h"

namespace host {

struct RestoreRun {
    std::vector<std::string> lines;  // what was (or, on a dry run, would be) done
    std::string error;               // why nothing was written, which writes failed, or where
                                     // a damaged journal stopped the restore
    size_t written = 0;              // sectors written back
};

// True when the disk was restored (or, with `dryRun`, could be); false with `run.error`.
// A journal damaged after its header is restored up to the damage, and then false.
bool RestoreFromJournal(const std::string& journalPath, const std::string& diskPath, bool dryRun, RestoreRun& run);

}  // namespace host
