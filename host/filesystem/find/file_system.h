// What a FAT the run found belongs to: the geometry of its file system and one FAT made
// from its two copies. Filled by the inference (a boot sector that still matches, or the
// FAT and the folders), read by the recovery, the rebuild and the disk map.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/filesystem/find/fat_geometry.h"
#include "host/filesystem/find/finding_facts.h"

namespace host {

// Where a file system's geometry came from.
enum class GeometrySource : uint8_t {
    BootSector,        // the file system's own boot sector, matching the FAT
    BackupBootSector,  // FAT32's backup at sector 6 (or where the primary said)
    Inferred,          // worked out from the FAT and the folders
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
    GeometryRefusal refusal;              // when not pinned down: why
    std::vector<FatGeometry> candidates;  // when not pinned down: the geometries that remain
    std::vector<EvidenceFact> evidence;   // what the geometry rests on, one fact each
    // One FAT from the two copies, fatSize * 512 bytes; empty when not pinned down.
    std::vector<uint8_t> mergedFat;
    // Entries where both copies were plausible and differed (copy 1's was taken).
    std::vector<uint32_t> disputedEntries;
};

}  // namespace host
