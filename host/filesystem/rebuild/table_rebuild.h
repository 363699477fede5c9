// The partition table a rebuild writes at the head of the disk, with an entry for every
// file system rebuilt and every neighbour found: an existing valid MBR with the missing
// entries added; a GPT (kept or new) where the disk was GPT or a partition lies beyond
// an MBR's reach; else a new MBR, with a surviving EBR chain kept, or on the DOS layout
// the later file systems as logical drives in an EBR chain of its own.
#pragma once

#include "host/filesystem/rebuild/rebuild_writes.h"
#include "host/filesystem/find/surviving_layout.h"
#include "host/storage/disk_layer.h"

namespace host {

// Plans the table for `plan`'s file systems rebuilt and its neighbours: sets plan.table,
// adds notes to what gets no entry, appends the table's writes, or sets plan.refusal
// where an entry of the table there overlaps a file system.
void PlanTable(RebuildPlan& plan, const SurvivingLayout& layout, const DiskFacts& facts, DiskLayer& disk);

}  // namespace host
