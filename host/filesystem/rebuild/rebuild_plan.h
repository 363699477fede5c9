// What a rebuild writes, worked out before anything is written: from the file systems
// found and the disk as it is, every sector to write with its new contents and why. Only
// sectors whose contents change are listed, so a sound disk gets an empty plan.
#pragma once

#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/rebuild/rebuild_writes.h"
#include "host/storage/disk_layer.h"

namespace host {

// Reads what it needs from `disk` (the disk as the run saw it) and writes nothing.
RebuildPlan PlanRebuild(const std::vector<FileSystemFinding>& findings, const DiskFacts& facts, DiskLayer& disk);

}  // namespace host
