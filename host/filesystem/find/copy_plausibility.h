// How plausible the entries of two FAT copies are where they differ: in each copy's
// sectors of the pairs that differ, the entries that can be right (a link to a cluster
// the FAT has, an end of chain, a bad-cluster mark), counted for the FAT type under which
// copy 1 as a whole holds the fewest entries that cannot.
#pragma once

#include <cstdint>
#include <vector>

#include "host/storage/disk_layer.h"

namespace host {

struct CopyPlausibility {
    uint64_t copy1 = 0;  // plausible entries in copy 1's differing sectors
    uint64_t copy2 = 0;
};

// `sectors`: the differing pairs, as sector offsets into the copies of `fatSize` sectors.
CopyPlausibility ComparePlausibility(DiskLayer& disk, uint64_t fat1Lba, uint64_t fat2Lba, uint32_t fatSize,
                                     const std::vector<uint32_t>& sectors);

}  // namespace host
