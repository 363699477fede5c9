// Where each FAT file system found ends: never before its last cluster in use, never
// past what its FAT can describe, nor into the next thing on the disk (another file
// system, a neighbour, an EBR, the GPT's backup). Within that, the end a surviving entry
// gives, else the next thing's start, else the layout's alignment. A file system that
// cannot be bounded without overlap is skipped, with the reason.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/rebuild/rebuild_writes.h"
#include "host/filesystem/find/surviving_layout.h"

namespace host {

// One past the last sector of the last cluster the FAT `fat` of `g` marks in use (a
// chain's cluster, an end of chain or a bad cluster); the data area's start when none is.
uint64_t ClustersInUseEnd(const FatGeometry& g, const std::vector<uint8_t>& fat);

// One past the last sector a file system of `g` can span and keep its FAT type.
uint64_t FurthestEnd(const FatGeometry& g);

// The last sector a partition may use: the disk's, or before a GPT's backup.
uint64_t UsableEnd(const SurvivingLayout& layout, const DiskFacts& facts);

// Sets the extent of every file system of `plan` not skipped, by the rules above.
void BoundFileSystems(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings,
                      const SurvivingLayout& layout, const DiskFacts& facts);

}  // namespace host
