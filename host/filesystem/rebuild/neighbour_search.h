// The neighbours of the FAT file systems found: every surviving table entry that is none
// of theirs, and what libblkid names at the starts the layout suggests where no entry
// survives: cylinder, track-after-cylinder and 1 MiB boundaries in the gaps between the
// file systems (past each one's last cluster in use).
#pragma once

#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/rebuild/rebuild_writes.h"
#include "host/filesystem/find/surviving_layout.h"
#include "host/storage/disk_layer.h"

namespace host {

// The starts to probe for `plan`'s file systems not skipped, sorted and distinct.
std::vector<uint64_t> ProbeStarts(const RebuildPlan& plan, const std::vector<FileSystemFinding>& findings,
                                  const SurvivingLayout& layout, const DiskFacts& facts);

// Fills plan.neighbours, in disk order.
void FindNeighbours(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, const SurvivingLayout& layout,
                    const DiskFacts& facts, DiskLayer& disk);

}  // namespace host
