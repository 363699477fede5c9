// Folders found by what they hold rather than by the path to them: every sector of a stretch
// of the disk that begins as a subfolder does ("." then ".."), in one pass of large reads.
// Each found folder ties a sector to a cluster number, whatever the geometry is.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/filesystem/find/folder_entries.h"
#include "host/storage/disk_layer.h"

namespace host {

struct FoundFolder {
    uint64_t lba = 0;      // the sector its "." entry lies in
    uint32_t cluster = 0;  // the first cluster its "." names
    uint32_t parent = 0;   // the cluster its ".." names (0: the root)
    std::vector<FolderEntry> entries;  // the other entries of that first sector
};

// The sectors of [from, to) that begin a subfolder; the pass stops once `enough` of them
// name a cluster `inUse` says the FAT gives out.
std::vector<FoundFolder> SurveyFolders(DiskLayer& disk, uint64_t from, uint64_t to, bool fat32, size_t enough,
                                       const std::function<bool(uint32_t cluster)>& inUse);

// What pairs of found folders say together: the cluster size (their sectors' difference over
// their clusters' difference, a power of two) and the data start that put both where their
// "." entries lie. A pair is linked when one's ".." names the other's cluster.
struct FolderVote {
    uint32_t sectorsPerCluster = 0;
    uint64_t dataLba = 0;
    uint32_t pairs = 0;
    uint32_t linked = 0;
};

// The votes of every pair of `folders`, the most voted first. A ".." of 0 names the root:
// on FAT32 the folder at `rootCluster` (give the root itself among `folders`, its "." sector
// the data start), on FAT12/16 (`rootCluster` 0) no cluster, so no pair.
std::vector<FolderVote> VoteFolderPairs(const std::vector<const FoundFolder*>& folders, uint32_t maxClusterSectors,
                                        uint32_t rootCluster = 0);

}  // namespace host
