// Cluster chains followed through a FAT held in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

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

constexpr uint32_t MAX_FOLDER_BYTES = 2 << 20;  // FAT folders hold at most 65,536 entries

// The bytes of the folder of `g` whose chain in `fat` starts at `firstCluster` (0: the
// FAT12/16 root), at most MAX_FOLDER_BYTES; false when it has no sector or one fails to read.
bool ReadFolderBytes(DiskLayer& disk, const FatGeometry& g, const std::vector<uint8_t>& fat, uint32_t firstCluster,
                     std::vector<uint8_t>& bytes);

}  // namespace host
