/*
 * Turns a first cluster into the list of clusters its FAT entries link, and a folder's list into
 * its bytes. FollowChain works in memory alone; ReadFolderBytes reads the clusters it returns from
 * the disk, in chain order. A folder whose chain breaks off still yields the clusters before the
 * break.
 */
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
        // Noted before its entry is read, so the last cluster counts too, as does one whose link
        // proves broken.
        chain.clusters.push_back(cluster);
        const uint32_t next = ReadFatEntry(fat.data(), fat.size(), type, cluster);
        if (EndsChain(type, next)) return chain.ends = true, chain;
        if (next == 0 || next == BadClusterMark(type)) return chain;
        cluster = next;
    }
    return chain;
}

bool ReadFolderBytes(DiskLayer& disk, const FatGeometry& g, const std::vector<uint8_t>& fat, uint32_t firstCluster,
                     std::vector<uint8_t>& bytes) {
    if (firstCluster == 0) {
        bytes.resize(size_t{g.RootSectors()} * SECTOR_BYTES);
        return g.RootSectors() > 0 && disk.Read(g.RootLba(), g.RootSectors(), bytes.data());
    }
    const uint32_t clusterBytes = g.sectorsPerCluster * SECTOR_BYTES;
    // The cap is in whole clusters: at 64 sectors, 32,768 bytes each, it is 64 clusters.
    // `sectorsPerCluster` must not be 0 here.
    const Chain chain = FollowChain(fat, g.type, firstCluster, g.ClusterCount(), MAX_FOLDER_BYTES / clusterBytes);
    bytes.assign(chain.clusters.size() * clusterBytes, 0);
    for (size_t i = 0; i < chain.clusters.size(); ++i)
        if (!disk.Read(g.ClusterLba(chain.clusters[i]), g.sectorsPerCluster, bytes.data() + i * clusterBytes)) return false;
    return !chain.clusters.empty();
}

}  // namespace host
