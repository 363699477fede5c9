// The partition table a rebuild writes at the head of the disk: an existing valid MBR
// with the missing entries added, a GPT (kept or new) where the disk was GPT or a file
// system lies beyond an MBR's reach, else a new MBR.
#pragma once

#include <vector>

#include "host/filesystem/rebuild/rebuild_writes.h"
#include "host/storage/disk_layer.h"

namespace host {

// An entry of the table on the disk now: a valid MBR's (extended ones aside), else a
// GPT's whose header and entries pass their checksums.
struct TableEntry {
    uint64_t first = 0;
    uint64_t sectors = 0;
};
std::vector<TableEntry> ExistingEntries(const DiskFacts& facts, DiskLayer& disk);

// Plans the table for the file systems of `plan` that are rebuilt: sets plan.table, adds
// notes to file systems that get no entry, appends the table's writes, or sets
// plan.refusal where an entry of the table there overlaps a file system.
void PlanTable(RebuildPlan& plan, const DiskFacts& facts, DiskLayer& disk);

}  // namespace host
