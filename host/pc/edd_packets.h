// The memory blocks of the Enhanced Disk Drive services as the interface standard lays
// them out: the disk address packet of functions 42h and 43h at DS:SI, and the drive
// parameter table that function 48h fills at DS:SI.
#pragma once

#include <cstdint>

namespace host {

struct __attribute__((packed)) DiskAddressPacket {
    uint8_t size;  // 16 or more
    uint8_t reserved;
    uint16_t count;  // sectors to move; set to those moved on return
    uint16_t bufferOffset;
    uint16_t bufferSegment;
    uint64_t lba;
};
static_assert(sizeof(DiskAddressPacket) == 16, "the disk address packet is 16 bytes");

constexpr uint16_t EDD_GEOMETRY_VALID = 0x0002;  // information flag: cylinders, heads and sectors hold

struct __attribute__((packed)) DriveParameterTable {
    uint16_t size;  // the caller's buffer size in; the bytes filled out (26, or 30 from EDD 2.0 on)
    uint16_t flags;
    uint32_t cylinders;
    uint32_t heads;
    uint32_t sectorsPerTrack;
    uint64_t totalSectors;
    uint16_t bytesPerSector;
    uint32_t configuration;  // the device parameter table's far pointer; FFFFFFFFh: none
};
static_assert(sizeof(DriveParameterTable) == 30, "the EDD drive parameter table is 30 bytes");
constexpr uint16_t EDD_1_TABLE_SIZE = 26;  // the table without its configuration pointer

}  // namespace host
