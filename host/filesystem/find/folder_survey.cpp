/*
 * Scans a stretch of disk for sectors that look like the start of a subfolder, then derives
 * geometry from what was found. Two folders with known sectors and cluster numbers fix a cluster
 * size and a data start, and pairs that agree add to the same vote.
 */
#include "host/filesystem/find/folder_survey.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

namespace host {

namespace {

constexpr uint32_t READ_SECTORS = 2048;  // 1 MiB a read

}  // namespace

std::vector<FoundFolder> SurveyFolders(DiskLayer& disk, uint64_t from, uint64_t to, bool fat32, size_t enough,
                                       const std::function<bool(uint32_t cluster)>& inUse) {
    std::vector<FoundFolder> found;
    size_t used = 0;
    // An `enough` of 64 keeps at most 1,024 folders.
    const size_t most = enough * 16;  // stale folders of free space, kept to a bound
    std::vector<uint8_t> bytes(size_t{READ_SECTORS} * SECTOR_BYTES);
    to = std::min(to, disk.SectorCount());
    for (uint64_t lba = from; lba < to && found.size() < most && used < enough; lba += READ_SECTORS) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(READ_SECTORS, to - lba));
        if (!disk.Read(lba, count, bytes.data())) continue;  // an unreadable stretch shows no folder
        for (uint32_t i = 0; i < count && found.size() < most; ++i) {
            const uint8_t* sector = bytes.data() + size_t{i} * SECTOR_BYTES;
            // A cheap test of two bytes spares most sectors the full parse.
            if (sector[0] != '.' || sector[FOLDER_ENTRY_BYTES] != '.') continue;
            const FolderEntry dot = ParseFolderEntry(sector, fat32);
            // Data clusters are numbered from 2, and the voting subtracts 2 from the cluster.
            if (dot.kind != EntryKind::Dot || dot.firstCluster < 2 || !StartsSubfolder(sector, dot.firstCluster, fat32)) continue;
            const FolderEntry dotDot = ParseFolderEntry(sector + FOLDER_ENTRY_BYTES, fat32);
            std::vector<FolderEntry> entries = ParseFolder(sector + 2 * FOLDER_ENTRY_BYTES, SECTOR_BYTES - 2 * FOLDER_ENTRY_BYTES, fat32);
            found.push_back({lba + i, dot.firstCluster, dotDot.firstCluster, std::move(entries)});
            // The total is tested only between reads, so a read that reaches `enough` is still
            // searched to its end or to `most`.
            used += inUse(dot.firstCluster) ? 1 : 0;
        }
    }
    return found;
}

std::vector<FolderVote> VoteFolderPairs(const std::vector<const FoundFolder*>& folders, uint32_t maxClusterSectors,
                                        uint32_t rootCluster) {
    // With a `rootCluster` of 0 the parent stays 0, which equals no surveyed cluster.
    const auto parentOf = [&](const FoundFolder* f) { return f->parent == 0 ? rootCluster : f->parent; };
    std::map<std::pair<uint32_t, uint64_t>, FolderVote> votes;
    for (const FoundFolder* a : folders)
        for (const FoundFolder* b : folders) {
            // Takes each pair in one order only, and keeps both differences above zero for the
            // division.
            if (b->cluster <= a->cluster || b->lba <= a->lba) continue;
            const uint64_t sectors = b->lba - a->lba, clusters = b->cluster - a->cluster;
            if (sectors % clusters != 0) continue;
            const uint64_t spc = sectors / clusters;
            if (spc > maxClusterSectors || !std::has_single_bit(spc)) continue;
            // Cluster 10 at sector 1064 and cluster 20 at 1144 give 80 / 10 = 8 sectors a cluster;
            // 8 clusters lie before the first, so the data starts at 1064 - 64 = 1000.
            const uint64_t before = uint64_t{a->cluster - 2} * spc;
            // The subtraction below would wrap.
            if (before > a->lba) continue;
            FolderVote& v = votes[{static_cast<uint32_t>(spc), a->lba - before}];
            v.sectorsPerCluster = static_cast<uint32_t>(spc);
            v.dataLba = a->lba - before;
            ++v.pairs;
            if (parentOf(b) == a->cluster || parentOf(a) == b->cluster) ++v.linked;
        }
    std::vector<FolderVote> ranked;
    for (const auto& [key, v] : votes) ranked.push_back(v);
    // Linked pairs outweigh plain ones: 2 linked of 3 rank above 1 linked of 50. Ties keep the
    // map's order, smaller cluster size first, then lower data start.
    std::stable_sort(ranked.begin(), ranked.end(), [](const FolderVote& x, const FolderVote& y) {
        return std::pair(x.linked, x.pairs) > std::pair(y.linked, y.pairs);
    });
    return ranked;
}

}  // namespace host
