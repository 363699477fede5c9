/*
 * Tells which found FATs lie inside another found file system. For each finding, the usable outer
 * one that starts last is chosen, and the cluster there that holds the first sector of copy 1 is
 * looked up in the outer merged FAT. When that cluster is allocated, the outer folders are walked
 * to name the file that owns it; when it is free, the rest of the inner extent is checked for
 * reuse. The searches keep references to the findings and the disk, so both must outlive the call.
 */
#include "host/filesystem/find/nested_fat.h"

#include <deque>

#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/folder_entries.h"
#include "host/filesystem/find/short_name.h"

namespace host {

namespace {

// The walk keeps no record of folders already visited, so this cap is what ends it when damaged
// folders lead back to one another.
constexpr uint32_t MAX_FOLDERS = 20000;

bool Usable(const FileSystemFinding& f) { return f.geometry && !f.mergedFat.empty(); }

// Clusters are numbered from 2, so ClusterCount() + 2 is one past the last and its first sector
// ends the area. The test for zero sectors per cluster also protects the division in ClusterAt.
bool InDataArea(const FatGeometry& g, uint64_t lba) {
    return g.sectorsPerCluster > 0 && lba >= g.DataLba() && lba < g.ClusterLba(g.ClusterCount() + 2);
}

// `lba` must not lie before the data area, or the unsigned subtraction wraps. With the data at 100
// and 4 sectors per cluster, sector 109 gives 9 / 4 + 2 = cluster 4.
uint32_t ClusterAt(const FatGeometry& g, uint64_t lba) {
    return static_cast<uint32_t>((lba - g.DataLba()) / g.sectorsPerCluster) + 2;
}

// A file (or folder) of the outer file system: its path by short names, first cluster, size.
struct Owner {
    std::string path;
    uint32_t firstCluster = 0;
    uint32_t bytes = 0;
};

// The file (or folder) of `g` whose chain holds `cluster`, by a walk of its folders from
// the root; an empty path when none does.
class OwnerSearch {
public:
    OwnerSearch(DiskLayer& disk, const FatGeometry& g, const std::vector<uint8_t>& fat, uint32_t cluster)
        : disk_(disk), g_(g), fat_(fat), cluster_(cluster) {}

    // Folders are taken from the front of the queue and subfolders added at its back, so the walk
    // goes level by level. A folder that cannot be read is skipped, yet counts towards the cap.
    Owner Find() {
        pending_.push_back({g_.type == FatType::Fat32 ? g_.rootCluster : 0, ""});
        for (uint32_t walked = 0; !pending_.empty() && walked < MAX_FOLDERS; ++walked) {
            const Pending folder = pending_.front();
            pending_.pop_front();
            std::vector<uint8_t> bytes;
            if (!ReadFolderBytes(disk_, g_, fat_, folder.cluster, bytes)) continue;
            Owner found = Entries(bytes, folder.path);
            if (!found.path.empty()) return found;
        }
        return {};
    }

private:
    struct Pending {
        uint32_t cluster;  // 0: the FAT12/16 root
        std::string path;
    };

    // Follows the whole chain, with the cluster count as its limit, since the cluster sought may
    // be anywhere in the file and not just at its start.
    bool Holds(uint32_t first) const {
        const Chain chain = FollowChain(fat_, g_.type, first, g_.ClusterCount(), g_.ClusterCount());
        for (uint32_t c : chain.clusters)
            if (c == cluster_) return true;
        return false;
    }

    // Returns the first entry whose chain holds the cluster, and queues the folders passed on the
    // way for Find. Subfolder paths end in "/", so a name can be appended directly.
    Owner Entries(const std::vector<uint8_t>& bytes, const std::string& path) {
        const bool fat32 = g_.type == FatType::Fat32;
        for (size_t at = 0; at + FOLDER_ENTRY_BYTES <= bytes.size(); at += FOLDER_ENTRY_BYTES) {
            const FolderEntry e = ParseFolderEntry(&bytes[at], fat32);
            if (e.kind == EntryKind::End) break;
            if (e.kind != EntryKind::File && e.kind != EntryKind::Folder) continue;
            const std::string name = path + ShortNameText(&bytes[at], DEFAULT_CODE_PAGE);
            // A first cluster below 2 names no data cluster, as with an empty file. A folder is
            // reported with size 0.
            if (e.firstCluster >= 2 && Holds(e.firstCluster)) return {name, e.firstCluster, e.kind == EntryKind::File ? e.size : 0};
            if (e.kind == EntryKind::Folder && e.firstCluster >= 2) pending_.push_back({e.firstCluster, name + "/"});
        }
        return {};
    }

    DiskLayer& disk_;
    const FatGeometry& g_;
    const std::vector<uint8_t>& fat_;
    uint32_t cluster_;
    std::deque<Pending> pending_;
};

// End marks count as allocated too: the last cluster of a file is in use although its entry names
// no next one.
bool Allocated(const FileSystemFinding& outer, uint32_t cluster) {
    const uint32_t value = ReadFatEntry(outer.mergedFat.data(), outer.mergedFat.size(), outer.geometry->type, cluster);
    return value != 0 && value != BadClusterMark(outer.geometry->type);
}

// The sectors the inner file system spans: its geometry's, or its FAT's two copies.
void InnerExtent(const FileSystemFinding& inner, uint64_t& first, uint64_t& end) {
    // Without a geometry only the FAT copies are known: copies at 100 and 109 of 9 sectors each
    // give the sectors from 100 up to, but not including, 118.
    first = inner.geometry ? inner.geometry->start : inner.fat1Lba;
    end = inner.geometry ? inner.geometry->start + inner.geometry->sectors : inner.fat2Lba + inner.fatSize;
}

// Whether a cluster of `outer` within the inner file system's extent is in use there.
bool ExtentReused(const FileSystemFinding& outer, const FileSystemFinding& inner) {
    const FatGeometry& g = *outer.geometry;
    uint64_t first = 0, end = 0;
    InnerExtent(inner, first, end);
    // The inner file system may start before the outer data area even though its FAT lies within
    // it; ClusterAt needs the clamped value.
    if (first < g.DataLba()) first = g.DataLba();
    const uint64_t dataEnd = g.ClusterLba(g.ClusterCount() + 2);
    if (end > dataEnd) end = dataEnd;
    // Starts with the cluster that contains `first` and goes on while a cluster begins before
    // `end`, so clusters covered only in part at either edge are tested as well.
    for (uint32_t cluster = ClusterAt(g, first); first < end && g.ClusterLba(cluster) < end; ++cluster)
        if (Allocated(outer, cluster)) return true;
    return false;
}

FatNesting Nesting(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, size_t outer, size_t inner) {
    const FileSystemFinding& o = findings[outer];
    const uint32_t cluster = ClusterAt(*o.geometry, findings[inner].fat1Lba);
    FatNesting nesting{NestingKind::InFreeSpace, outer, "", 0, 0};
    if (Allocated(o, cluster)) {
        const Owner owner = OwnerSearch(disk, *o.geometry, o.mergedFat, cluster).Find();
        nesting.file = owner.path;
        nesting.fileCluster = owner.firstCluster;
        nesting.fileBytes = owner.bytes;
        // An allocated cluster can have no owner in the walk, for example when the folder that
        // leads to it is unreadable. It is in use all the same, so the space counts as reused.
        nesting.kind = nesting.file.empty() ? NestingKind::InReusedSpace : NestingKind::InsideFile;
    } else if (ExtentReused(o, findings[inner])) {
        nesting.kind = NestingKind::InReusedSpace;
    }
    return nesting;
}

}  // namespace

std::vector<std::optional<FatNesting>> FindNestings(DiskLayer& disk, const std::vector<FileSystemFinding>& findings) {
    // Index i here belongs to finding i, and `outer` in a nesting is an index into the same list,
    // so the findings must keep their order.
    std::vector<std::optional<FatNesting>> nestings(findings.size());
    for (size_t inner = 0; inner < findings.size(); ++inner) {
        std::optional<size_t> outer;
        for (size_t o = 0; o < findings.size(); ++o) {
            if (o == inner || !Usable(findings[o]) || !InDataArea(*findings[o].geometry, findings[inner].fat1Lba))
                continue;
            // The innermost: the one that starts last.
            if (!outer || findings[o].geometry->start > findings[*outer].geometry->start) outer = o;
        }
        if (outer) nestings[inner] = Nesting(disk, findings, *outer, inner);
    }
    return nestings;
}

}  // namespace host
