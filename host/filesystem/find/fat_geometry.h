// A FAT file system's geometry: its type and where its parts lie on the disk.
#pragma once

#include <cstdint>

namespace host {

enum class FatType : uint8_t { Fat12, Fat16, Fat32 };

// One FAT file system, in 512-byte sectors of the disk as the run saw it (LBAs count
// from the disk's first sector, after any --offset).
struct FatGeometry {
    FatType type = FatType::Fat16;
    uint64_t start = 0;    // LBA of the boot sector (the file system's sector 0)
    uint64_t sectors = 0;  // sectors the file system spans
    uint32_t reservedSectors = 1;
    uint32_t fatCount = 2;
    uint32_t fatSectors = 0;  // sectors of one FAT copy
    uint32_t sectorsPerCluster = 0;
    uint32_t rootEntries = 0;       // FAT12/16: entries of the root folder; FAT32: 0
    uint32_t rootCluster = 0;       // FAT32: the root folder's first cluster; FAT12/16: 0
    uint16_t fsInfoSector = 0;      // FAT32, counted from `start`
    uint16_t backupBootSector = 0;  // FAT32, counted from `start`
    uint8_t media = 0xF8;

    uint64_t FatLba(uint32_t copy) const { return start + reservedSectors + uint64_t{copy} * fatSectors; }
    uint32_t RootSectors() const { return (rootEntries * 32 + 511) / 512; }
    // FAT12/16: the root folder follows the last copy; the data area follows the root.
    uint64_t RootLba() const { return FatLba(fatCount); }
    uint64_t DataLba() const { return RootLba() + RootSectors(); }
    uint32_t ClusterCount() const {
        const uint64_t used = DataLba() - start;
        return sectors > used && sectorsPerCluster > 0
                   ? static_cast<uint32_t>((sectors - used) / sectorsPerCluster) : 0;
    }
    uint64_t ClusterLba(uint32_t cluster) const { return DataLba() + uint64_t{cluster - 2} * sectorsPerCluster; }
};

}  // namespace host
