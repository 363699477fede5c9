// A geometry checked against the disk: every folder walked from the root, every chain
// followed through the FAT; whether chains end, cross one another, or point outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

struct FolderCheck {
    uint32_t folders = 0;  // the root included
    uint32_t files = 0;
    uint32_t chainsEnded = 0;
    uint32_t chainsBroken = 0;   // a link out of range, to a free cluster, or a loop
    uint32_t crossings = 0;      // a chain into a cluster another chain holds
    uint32_t outside = 0;        // a first cluster beyond the file system
    uint32_t malformed = 0;      // entries no FAT writer makes, and subfolders without their '.'
    std::vector<uint32_t> firstClusters;  // those the folder entries name, within the file system
    bool Consistent() const;
    std::string Text() const;
};

// Walks at most a bounded number of folders and entries, so that a damaged disk cannot
// keep it going for ever.
FolderCheck CheckFolders(DiskLayer& disk, const FatGeometry& geometry, const std::vector<uint8_t>& fat);

}  // namespace host
