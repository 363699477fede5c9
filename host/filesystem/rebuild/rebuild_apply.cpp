#include "host/filesystem/rebuild/rebuild_apply.h"

#include <algorithm>

namespace host {

namespace {

constexpr size_t BATCH_SECTORS = 2048;  // 1 MiB

}  // namespace

RebuildOutcome ApplyRebuild(const RebuildPlan& plan, DiskLayer& disk) {
    RebuildOutcome outcome;
    outcome.writes.resize(plan.writes.size());
    if (plan.refusal.Refused()) return outcome;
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
    // Read back in runs of sectors that follow each other; a run that cannot be read is
    // read sector by sector.
    for (size_t i = 0; i < plan.writes.size();) {
        size_t end = i + 1;
        while (end < plan.writes.size() && end - i < BATCH_SECTORS && plan.writes[end].lba == plan.writes[end - 1].lba + 1)
            ++end;
        std::vector<uint8_t> back((end - i) * SECTOR_BYTES);
        const bool whole = disk.Read(plan.writes[i].lba, static_cast<uint32_t>(end - i), back.data());
        for (size_t k = i; k < end; ++k) {
            WriteOutcome& w = outcome.writes[k];
            if (!w.attempted || w.error != 0) continue;
            uint8_t* at = &back[(k - i) * SECTOR_BYTES];
            const bool read = whole || disk.Read(plan.writes[k].lba, 1, at);
            w.verified = read && std::equal(plan.writes[k].bytes.begin(), plan.writes[k].bytes.end(), at);
            if (!w.verified) ++outcome.mismatched;
        }
        i = end;
    }
    return outcome;
}

}  // namespace host
