/*
 * Walks the folder tree breadth-first from the root, with a queue of first clusters still to read.
 * Each entry adds to one shared tally, and the chains of files and folders are followed through
 * the FAT. Every cluster on a chain is marked in one bitmap, so a later chain that reaches a
 * marked cluster counts as a crossing. The same marks keep a folder from being queued twice.
 */
#include "host/filesystem/find/folder_check.h"

#include <algorithm>
#include <deque>

#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/folder_entries.h"

namespace host {

namespace {

// Bounds the folders walked and those still queued taken together.
constexpr uint32_t MAX_FOLDERS = 20000;

class Walker {
public:
    Walker(DiskLayer& disk, const FatGeometry& g, const std::vector<uint8_t>& fat)
        : disk_(disk), g_(g), fat_(fat), owner_(size_t{g.ClusterCount()} + 2, false) {}

    FolderCheck Walk();

private:
    // Follows a chain and claims its clusters; false when it cannot be followed at all.
    void Claim(uint32_t first, uint64_t limitClusters);
    void Entry(const FolderEntry& e, uint32_t folderCluster);

    DiskLayer& disk_;
    const FatGeometry& g_;
    const std::vector<uint8_t>& fat_;
    // Indexed by cluster number itself, hence two elements more than there are clusters.
    std::vector<bool> owner_;
    std::deque<uint32_t> pending_;
    FolderCheck check_;
};

void Walker::Claim(uint32_t first, uint64_t limitClusters) {
    const Chain chain = FollowChain(fat_, g_.type, first, g_.ClusterCount(),
                                    static_cast<uint32_t>(std::min<uint64_t>(limitClusters, g_.ClusterCount())));
    bool crossed = false;
    for (uint32_t cluster : chain.clusters) {
        crossed = crossed || owner_[cluster];
        owner_[cluster] = true;
    }
    // One crossing per chain, however many of its clusters were already claimed.
    if (crossed) ++check_.crossings;
    ++(chain.ends ? check_.chainsEnded : check_.chainsBroken);
}

void Walker::Entry(const FolderEntry& e, uint32_t folderCluster) {
    const uint64_t clusterBytes = uint64_t{g_.sectorsPerCluster} * SECTOR_BYTES;
    switch (e.kind) {
        case EntryKind::Malformed: ++check_.malformed; return;
        case EntryKind::Dot: if (e.firstCluster != folderCluster) ++check_.malformed; return;
        case EntryKind::File:
            ++check_.files;
            if (e.firstCluster == 0) return;  // an empty file
            // With 100 clusters the valid numbers are 2 to 101.
            if (e.firstCluster < 2 || e.firstCluster >= g_.ClusterCount() + 2) return void(++check_.outside);
            check_.firstClusters.push_back(e.firstCluster);
            // One cluster more than the size fills: with 4,096-byte clusters, 5,000 bytes fill 2
            // and the limit is 3. The sum is 64-bit, so a size near 4 GiB does not wrap.
            return Claim(e.firstCluster, (e.size + clusterBytes - 1) / clusterBytes + 1);
        case EntryKind::Folder:
            if (e.firstCluster < 2 || e.firstCluster >= g_.ClusterCount() + 2) return void(++check_.outside);
            if (owner_[e.firstCluster]) return void(++check_.crossings);  // a folder seen already: no loop
            check_.firstClusters.push_back(e.firstCluster);
            Claim(e.firstCluster, MAX_FOLDER_BYTES / clusterBytes);
            // Past the bound a folder's chain is still claimed, but its entries are not read.
            if (check_.folders + pending_.size() < MAX_FOLDERS) pending_.push_back(e.firstCluster);
            return;
        default: return;
    }
}

FolderCheck Walker::Walk() {
    const bool fat32 = g_.type == FatType::Fat32;
    pending_.push_back(fat32 ? g_.rootCluster : 0);
    // Claimed before the walk, so an entry that names the root's cluster counts as a crossing; the
    // range test keeps the bitmap index valid.
    if (fat32 && g_.rootCluster >= 2 && g_.rootCluster < owner_.size()) Claim(g_.rootCluster, MAX_FOLDER_BYTES);
    std::vector<uint8_t> bytes;
    while (!pending_.empty()) {
        const uint32_t cluster = pending_.front();
        pending_.pop_front();
        ++check_.folders;
        if (!ReadFolderBytes(disk_, g_, fat_, cluster, bytes)) continue;
        const bool root = cluster == 0 || cluster == g_.rootCluster;
        // A "." that names the wrong cluster counts here and again in Entry.
        if (!root && !StartsSubfolder(bytes.data(), cluster, fat32)) ++check_.malformed;
        for (const FolderEntry& e : ParseFolder(bytes.data(), bytes.size(), fat32)) Entry(e, cluster);
    }
    return check_;
}

}  // namespace

FolderCheck CheckFolders(DiskLayer& disk, const FatGeometry& geometry, const std::vector<uint8_t>& fat) {
    // Entry divides by the cluster size, so zero must not get that far.
    if (geometry.sectorsPerCluster == 0 || geometry.ClusterCount() == 0) return {};
    return Walker(disk, geometry, fat).Walk();
}

}  // namespace host
