// What --rebuild planned and did on one disk, as values: the plan, the outcome of each
// write, the journal. Worded by rebuild_run, serialized by host/cli/reports.
#pragma once

#include <string>

#include "host/filesystem/rebuild/rebuild_apply.h"
#include "host/filesystem/rebuild/rebuild_writes.h"

namespace host {

struct RebuildReport {
    bool dryRun = false;
    std::string refusal;  // not empty: nothing was written, and why
    RebuildPlan plan;
    RebuildOutcome outcome;
    std::string device;   // the disk's path, as the table's dump names its partitions
    std::string journal;  // the undo journal written, if any
    int journalError = 0;  // the errno of the journal's append or sync that failed
    bool Failed() const { return !refusal.empty() || !outcome.Complete(); }
};

}  // namespace host
