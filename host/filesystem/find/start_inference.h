// Where a file system without a boot sector starts: the sector its FAT32 FSInfo names, or
// the likeliest boundary a partitioning tool puts one on.
#pragma once

#include <string>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

struct StartChoice {
    uint64_t start = 0;
    std::string evidence;
};

// `g` has its type, FAT size and data layout relative to the FAT set; `fat1Lba` is its
// first FAT; the start is sought in [lowLba, fat1Lba).
StartChoice InferStart(DiskLayer& disk, const FatGeometry& g, uint64_t fat1Lba, uint64_t lowLba);

}  // namespace host
