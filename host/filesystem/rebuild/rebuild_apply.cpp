#include "host/filesystem/rebuild/rebuild_apply.h"

namespace host {

RebuildOutcome ApplyRebuild(const RebuildPlan& plan, DiskLayer& disk) {
    RebuildOutcome outcome;
    outcome.writes.resize(plan.writes.size());
    if (!plan.refusal.empty()) return outcome;
    // A failed write stops the rebuild: what follows (the boot sectors, the table) would
    // point at sectors that did not take their new contents.
    for (size_t i = 0; i < plan.writes.size() && outcome.failed == 0; ++i) {
        outcome.writes[i].attempted = true;
        outcome.writes[i].error = disk.Write(plan.writes[i].lba, 1, plan.writes[i].bytes.data());
        if (outcome.writes[i].error != 0) ++outcome.failed;
    }
    for (size_t i = 0; i < plan.writes.size(); ++i) {
        WriteOutcome& w = outcome.writes[i];
        if (!w.attempted || w.error != 0) continue;
        SectorBytes back{};
        w.verified = disk.Read(plan.writes[i].lba, 1, back.data()) && back == plan.writes[i].bytes;
        if (!w.verified) ++outcome.mismatched;
    }
    return outcome;
}

}  // namespace host
