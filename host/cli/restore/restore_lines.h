// --restore in words: the lines of what was (or, with --dry-run, would be) written back,
// for standard output, and why it failed, for standard error.
#pragma once

#include <string>
#include <vector>

#include "host/storage/journal_restore.h"

namespace host {

// The notes on the journal, one line per saved sector and the count, e.g.
// "restored sector 1016 (written by the run)", "restored 3 of 3 saved sectors of disk.img".
std::vector<std::string> RestoreLines(const RestoreRun& run, const std::string& diskPath, bool dryRun);

// Why the restore failed or stopped short, in one line; empty when it restored the disk.
std::string RestoreError(const RestoreRun& run, const std::string& journalPath, const std::string& diskPath,
                         bool dryRun);

// Why a journal was refused, or where reading a damaged one stopped: "damaged at byte 1,200".
std::string JournalFaultText(const JournalProblem& problem);

}  // namespace host
