// Cluster chains followed through a FAT held in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/file_system.h"

namespace host {

struct Chain {
    std::vector<uint32_t> clusters;
    bool ends = false;  // an end-of-chain mark reached; false: a link out of range, to a free
                        // cluster, a bad cluster, or back into the chain
};

// The chain from `first` in `fat` over `clusterCount` clusters (2 .. clusterCount + 1), at
// most `limit` clusters long.
Chain FollowChain(const std::vector<uint8_t>& fat, FatType type, uint32_t first, uint32_t clusterCount,
                  uint32_t limit);

}  // namespace host
