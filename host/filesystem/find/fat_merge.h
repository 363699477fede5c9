// One FAT from the two copies of a file system, entry by entry.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

// The bytes of one copy and, a sector each, whether they can be used: false where the
// sector could not be read or holds fdisk's filler (F6h throughout).
struct FatCopy {
    std::vector<uint8_t> bytes;
    std::vector<bool> usable;
};

// Copy `sectors` sectors from `lba`; unreadable sectors are zero and not usable.
FatCopy ReadFatCopy(DiskLayer& disk, uint64_t lba, uint32_t sectors);

struct MergedFat {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> disputedEntries;  // both plausible and different: copy 1's taken
};

// Entry by entry: equal entries as they are; where one copy's entry lies in a sector it
// cannot use, or cannot be right (beyond the `clusterCount` clusters, a reserved value, a
// link to a cluster free in that copy, or free itself where either copy links to it or a
// folder names it as a first cluster, one of `firstClusters`), the other's; where both are
// plausible and differ, copy 1's, noted as disputed. Entries 0 and 1 follow the same rules.
MergedFat MergeFatCopies(const FatCopy& copy1, const FatCopy& copy2, FatType type, uint32_t clusterCount,
                         const std::vector<uint32_t>& firstClusters = {});

}  // namespace host
