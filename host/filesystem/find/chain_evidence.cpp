/*
 * Follows each distinct file's chain once and keeps its size and length, so that Misfits can test
 * cluster size after cluster size without going back to the FAT.
 */
#include "host/filesystem/find/chain_evidence.h"

#include <algorithm>

#include "host/filesystem/find/chain_walk.h"
#include "host/storage/disk_layer.h"

namespace host {

void ChainEvidence::Add(const FolderEntry& e) {
    if (e.kind != EntryKind::File || e.firstCluster < 2 || e.size == 0 || !seen_.insert(e.firstCluster).second) return;
    // At one sector a cluster the chain is longest: one more shows that it goes on.
    const uint64_t most = (uint64_t{e.size} + SECTOR_BYTES - 1) / SECTOR_BYTES + 1;
    const Chain chain = FollowChain(*fat_, type_, e.firstCluster, clusterCount_,
                                    static_cast<uint32_t>(std::min<uint64_t>(most, clusterCount_)));
    // A chain cut off at `most` is too long for its size at every cluster size and counts as
    // neither ended nor broken: 5000 bytes fill 10 sectors, so the walk stops at 11 clusters.
    if (chain.ends) chains_.push_back({e.size, chain.clusters.size()});
    else if (chain.clusters.size() < most) ++broken_;
}

void ChainEvidence::Add(const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& e : entries) Add(e);
}

uint32_t ChainEvidence::Misfits(uint32_t sectorsPerCluster) const {
    const uint64_t clusterBytes = uint64_t{sectorsPerCluster} * SECTOR_BYTES;
    return static_cast<uint32_t>(std::count_if(chains_.begin(), chains_.end(), [&](const SizedChain& c) {
        return (c.size + clusterBytes - 1) / clusterBytes != c.length;
    }));
}

}  // namespace host
