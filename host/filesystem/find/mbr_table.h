// The MBR partition table of sector 0: read, judged, and written with entries whose type
// fits the file system (by its FAT type, size and whether CHS reaches it).
#pragma once

#include <array>
#include <cstdint>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/file_system.h"

namespace host {

constexpr size_t MBR_ENTRIES = 4;
constexpr uint64_t MBR_LIMIT = uint64_t{1} << 32;  // the first sector an MBR entry cannot reach
constexpr uint8_t PROTECTIVE_TYPE = 0xEE;

struct MbrEntry {
    uint8_t status = 0;
    uint8_t type = 0;  // 0: the slot is free
    uint32_t start = 0;
    uint32_t sectors = 0;
    uint64_t End() const { return uint64_t{start} + sectors; }
};

using MbrEntries = std::array<MbrEntry, MBR_ENTRIES>;

// The run's BIOS geometry, for the CHS fields.
struct ChsGeometry {
    uint32_t heads = 16;
    uint32_t sectorsPerTrack = 63;
    uint64_t Reach() const { return uint64_t{1024} * heads * sectorsPerTrack; }
};

MbrEntries ReadMbrEntries(const SectorBytes& s);

// A table a system would use: the signature, every used entry with a known status, a
// start past sector 0 and an end within the disk, and no two entries overlapping. An
// empty table with its signature is valid. A protective MBR (GPT's) is not.
bool IsValidMbr(const SectorBytes& s, uint64_t diskSectors);
bool IsProtectiveMbr(const SectorBytes& s);
bool IsExtendedType(uint8_t type);

// 01h FAT12; FAT16 04h (under 32 MiB), 06h, 0Eh (beyond CHS); FAT32 0Bh, 0Ch (beyond CHS).
uint8_t PartitionType(const FatGeometry& g, const ChsGeometry& chs);

// Sets slot `slot` of `s` to `entry`, with its CHS fields (1023/H-1/S beyond CHS); an
// EBR's entries count from `base`, and their CHS fields from sector 0.
void PutMbrEntry(SectorBytes& s, size_t slot, const MbrEntry& entry, const ChsGeometry& chs, uint64_t base = 0);

// GPT's protective MBR for a disk of `diskSectors`.
SectorBytes ProtectiveMbr(uint64_t diskSectors);

}  // namespace host
