// The IDENTIFY DEVICE data of a virtual ATA drive, generated from its disk image as
// the ATA standard lays them out.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

constexpr uint32_t ATA_MAX_CYLINDERS = 16383;
constexpr uint32_t ATA_DEFAULT_HEADS = 16;
constexpr uint32_t ATA_DEFAULT_SECTORS = 63;
constexpr uint64_t ATA_LBA28_LIMIT = 0x0FFFFFFF;  // sectors a 28-bit LBA drive can report

struct AtaGeometry {
    uint32_t cylinders = 0;
    uint32_t heads = 0;
    uint32_t sectors = 0;
};

// 16 heads and 63 sectors per track, as many whole cylinders as the disk holds up to 16383.
AtaGeometry DefaultAtaGeometry(uint64_t sectorCount);

// Sectors addressable in LBA mode: the disk's, at most what 28 bits can count.
uint32_t LbaCapacity(uint64_t sectorCount);

using IdentifyData = std::array<uint16_t, 256>;

// Default and current geometry (words 1, 3, 6 and 53 to 58), LBA support and capacity
// (words 49, 60, 61), serial number, firmware revision and model text.
IdentifyData BuildIdentifyData(uint64_t sectorCount, const std::string& serial);

}  // namespace host
