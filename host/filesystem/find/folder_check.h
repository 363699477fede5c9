// A geometry checked against the disk: every folder walked from the root, every chain
// followed through the FAT; whether chains end, cross one another, or point outside.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

// The counts, and the first clusters the folder entries name within the file system.
struct FolderCheck : FolderCounts {
    std::vector<uint32_t> firstClusters;
};

// Walks at most a bounded number of folders and entries, so that a damaged disk cannot
// keep it going for ever.
FolderCheck CheckFolders(DiskLayer& disk, const FatGeometry& geometry, const std::vector<uint8_t>& fat);

}  // namespace host
