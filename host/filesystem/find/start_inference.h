// Where a file system without a boot sector starts (and, where the disk says, ends): a
// partition table entry that holds its FAT, the sector its FAT32 FSInfo (or the FSInfo's
// backup) names, what is left of its boot sector, the fdisk filler that opens it, or no
// room for another start. Where none of these says, the start is not pinned down: the
// likeliest boundary a partitioning tool puts one on is taken, the others that fit named.
#pragma once

#include <optional>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

struct PartitionEntry {
    uint64_t start = 0;
    uint64_t end = 0;  // one past its last sector
};

// An entry of the MBR at sector 0 (else a logical drive of its EBR chain, or a GPT entry)
// whose partition holds the FAT at `fat1Lba` of `fatSectors` sectors (two copies) and
// starts in [lowLba, fat1Lba). An extended partition holds no file system of its own.
std::optional<PartitionEntry> PartitionHolding(DiskLayer& disk, uint64_t fat1Lba, uint32_t fatSectors, uint64_t lowLba);

// `g` has its type, FAT size and data layout relative to the FAT set; `fat1Lba` is its
// first FAT; the start is sought in [lowLba, fat1Lba).
StartChoice InferStart(DiskLayer& disk, const FatGeometry& g, uint64_t fat1Lba, uint64_t lowLba);

}  // namespace host
