// The geometry of a file system whose boot sector is gone, worked out from its FAT and its
// folders and checked against the disk.
#pragma once

#include <optional>
#include <vector>

#include "host/filesystem/find/fat_merge.h"
#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

// Where a FAT row lies and what bounds its file system.
struct FatPlace {
    uint64_t fat1Lba = 0;
    uint64_t fat2Lba = 0;
    uint32_t fatSectors = 0;  // of one copy
    uint64_t lowLba = 0;      // the file system starts at or after this (the previous one's end)
    uint64_t limitLba = 0;    // and ends before this (the next FAT row, or the end of the disk)
};

struct Inference {
    std::optional<FatGeometry> geometry;
    GeometryRefusal refusal;              // when not pinned down: why
    std::vector<FatGeometry> candidates;  // when not pinned down: the geometries that remain
    std::vector<EvidenceFact> evidence;   // what it rests on, one fact each
    bool startPinned = true;            // pinned down: whether the disk says where it starts
    std::vector<uint64_t> startCandidates;  // its start not pinned down: the starts that fit
};

// `fat`: the two copies merged as well as can be before the geometry is known. With
// `settled`, only the geometries it allows are weighed (and its start taken).
Inference InferGeometry(DiskLayer& disk, const FatPlace& place, const std::vector<uint8_t>& fat,
                        const std::optional<SettledGeometry>& settled = std::nullopt);

// The FAT type the first entries of `fat` and its size allow, best first; empty when the
// first entry holds no media byte or the second no end-of-chain mark.
std::vector<FatType> TypesOfFirstEntries(const std::vector<uint8_t>& fat);

}  // namespace host
