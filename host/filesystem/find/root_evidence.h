// What the root folder says of the geometry. FAT12/16: it begins right after the last FAT
// copy, and formatting zeroes it, so the sectors past its end mark stay zero up to its last
// sector. FAT32: it begins at cluster 2, the first of the data area, whatever the cluster size.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/find/folder_entries.h"
#include "host/storage/disk_layer.h"

namespace host {

struct FixedRoot {
    std::vector<FolderEntry> entries;  // up to the end mark
    uint32_t firstFree = 0;            // the first sector past the end mark
    uint32_t zeroUpTo = 0;             // the first sector after it that is not zero
    uint32_t sectorsRead = 0;
};

// FAT12/16: up to `mostSectors` sectors from `rootLba`, not beyond `limitLba`.
FixedRoot ReadFixedRoot(DiskLayer& disk, uint64_t rootLba, uint64_t limitLba, uint32_t mostSectors);

// FAT32: the root folder's entries from cluster 2 at `dataLba`, its chain read with
// `sectorsPerCluster`, at most `mostBytes` of it.
std::vector<FolderEntry> ReadFat32Root(DiskLayer& disk, const std::vector<uint8_t>& fat, uint32_t clusterCount,
                                       uint64_t dataLba, uint32_t sectorsPerCluster, uint32_t mostBytes);

}  // namespace host
