// The sectors of one file system that a rebuild writes: the merged FAT into every copy,
// for FAT32 the FSInfo sectors and the backup boot sector, and the boot sector.
#pragma once

#include <cstdint>
#include <vector>

#include "host/filesystem/find/boot_sector_writer.h"
#include "host/filesystem/rebuild/rebuild_writes.h"
#include "host/storage/disk_layer.h"

namespace host {

// The writes of the file system of geometry `g` and merged FAT `mergedFat`, file system
// `index` of the plan, in the order to make them; sectors that already hold their new
// contents are left out.
std::vector<SectorWrite> FileSystemWrites(const FatGeometry& g, const std::vector<uint8_t>& mergedFat,
                                          const ChsGeometry& chs, int index, DiskLayer& disk);

// Whether the root folder of `g` holds a folder EFI holding a folder BOOT (in the first
// cluster of each): what firmware boots from an EFI system partition.
bool HoldsEfiBoot(const FatGeometry& g, DiskLayer& disk);

// The volume label in the root folder of `g`, or "NO NAME    ".
std::array<uint8_t, 11> RootFolderLabel(const FatGeometry& g, DiskLayer& disk);

}  // namespace host
