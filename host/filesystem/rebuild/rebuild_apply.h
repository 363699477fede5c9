// Makes the writes of a rebuild plan through the disk's storage stack (the undo layer
// saves each sector first), then reads every written sector back and compares it.
#pragma once

#include <vector>

#include "host/filesystem/rebuild/rebuild_plan.h"

namespace host {

struct WriteOutcome {
    bool attempted = false;
    int error = 0;          // the errno of a failed write
    bool verified = false;  // read back and found as written
};

struct RebuildOutcome {
    std::vector<WriteOutcome> writes;  // one per write of the plan
    size_t failed = 0;                 // writes that failed; none after the first is attempted
    size_t mismatched = 0;             // written, but read back otherwise (or unreadable)
    bool Complete() const { return failed == 0 && mismatched == 0; }
};

RebuildOutcome ApplyRebuild(const RebuildPlan& plan, DiskLayer& disk);

}  // namespace host
