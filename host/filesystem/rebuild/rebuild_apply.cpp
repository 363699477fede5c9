#include "host/filesystem/rebuild/rebuild_apply.h"

#include <algorithm>

namespace host {

namespace {

constexpr size_t BATCH_SECTORS = 2048;  // 1 MiB

}  // namespace

RebuildOutcome ApplyRebuild(const RebuildPlan& plan, DiskLayer& disk) {
    RebuildOutcome outcome;
    outcome.writes.resize(plan.writes.size());
    if (!plan.refusal.empty()) return outcome;
    // In batches of up to 1 MiB, each saved in the journal with one sync and written with
    // one. A failed write stops the rebuild: what follows (the boot sectors, the table)
    // would point at sectors that did not take their new contents.
    for (size_t first = 0; first < plan.writes.size() && outcome.failed == 0; first += BATCH_SECTORS) {
        const size_t count = std::min(BATCH_SECTORS, plan.writes.size() - first);
        std::vector<BatchSector> batch(count);
        for (size_t i = 0; i < count; ++i) batch[i] = {plan.writes[first + i].lba, plan.writes[first + i].bytes.data()};
        const BatchResult result = disk.WriteBatch(batch.data(), count);
        for (size_t i = 0; i < count; ++i) {
            WriteOutcome& w = outcome.writes[first + i];
            // A sync that failed leaves every sector of the batch in doubt.
            const bool failed = result.error != 0 && (i == result.written || result.written == count);
            w.attempted = i < result.written || failed;
            w.error = failed ? result.error : 0;
            if (failed) ++outcome.failed;
        }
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
