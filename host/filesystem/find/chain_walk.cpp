#include "host/filesystem/find/chain_walk.h"

#include "host/filesystem/find/fat_entries.h"

namespace host {

Chain FollowChain(const std::vector<uint8_t>& fat, FatType type, uint32_t first, uint32_t clusterCount,
                  uint32_t limit) {
    Chain chain;
    uint32_t cluster = first;
    // A chain longer than the clusters there are runs in a loop.
    while (cluster >= 2 && cluster < clusterCount + 2 && chain.clusters.size() < limit &&
           chain.clusters.size() < clusterCount) {
        chain.clusters.push_back(cluster);
        const uint32_t next = ReadFatEntry(fat.data(), fat.size(), type, cluster);
        if (EndsChain(type, next)) return chain.ends = true, chain;
        if (next == 0 || next == BadClusterMark(type)) return chain;
        cluster = next;
    }
    return chain;
}

}  // namespace host
