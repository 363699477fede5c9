// What a FAT the run found belongs to: the geometry of its file system and one FAT made
// from its two copies. Filled by the inference (a boot sector that still matches, or the
// FAT and the folders), read by the recovery, the rebuild and the disk map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class FatType : uint8_t { Fat12, Fat16, Fat32 };

// Where a file system's geometry came from.
enum class GeometrySource : uint8_t {
    BootSector,        // the file system's own boot sector, matching the FAT
    BackupBootSector,  // FAT32's backup at sector 6 (or where the primary said)
    Inferred,          // worked out from the FAT and the folders
};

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

// The geometry the user settles for the FAT whose copy 1 is at `fat1Lba` (--geometry), where
// the disk leaves several: the cluster size, the root entries (FAT12/16) and perhaps the start.
struct SettledGeometry {
    uint64_t fat1Lba = 0;
    uint32_t sectorsPerCluster = 0;  // 0: as the disk says
    std::optional<uint32_t> rootEntries;
    std::optional<uint64_t> start;
};

// What became of one FAT the run reported.
struct FileSystemFinding {
    uint64_t fat1Lba = 0;  // the FAT row: copy 1, copy 2 and the size of one copy
    uint64_t fat2Lba = 0;
    uint32_t fatSize = 0;
    std::optional<FatGeometry> geometry;  // empty: the geometry could not be pinned down
    GeometrySource source = GeometrySource::Inferred;
    bool settled = false;  // inferred within what the user settled with --geometry
    // An inferred geometry whose start no evidence pins down (no partition table entry,
    // FSInfo, boot sector left): the files do not depend on it, a boot sector written
    // there would. `geometry->start` is then the likeliest of `startCandidates`.
    bool startPinned = true;
    std::vector<uint64_t> startCandidates;
    std::string reason;                 // when not pinned down: why, with the candidates
    std::vector<FatGeometry> candidates;  // when not pinned down: the geometries that remain
    std::vector<std::string> evidence;  // what the geometry rests on, one fact a line
    // One FAT from the two copies, fatSize * 512 bytes; empty when not pinned down.
    std::vector<uint8_t> mergedFat;
    // Entries where both copies were plausible and differed (copy 1's was taken).
    std::vector<uint32_t> disputedEntries;
};

}  // namespace host
