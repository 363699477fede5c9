// Sector transfers through the BIOS fixed-disk services (int 13h).
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// The Enhanced Disk Drive services' request block for functions 42h and 43h.
struct __attribute__((packed)) DiskAddressPacket {
    uint8_t packetSize;
    uint8_t reserved;
    uint16_t sectorCount;
    uint16_t bufferOffset;
    uint16_t bufferSegment;
    uint32_t lbaLow;
    uint32_t lbaHigh;
};
static_assert(sizeof(DiskAddressPacket) == 16, "the packet is 16 bytes");

// Reads `count` sectors from `lba` into `buffer` of `bufferLength` bytes: -1 when all
// were read, 0 otherwise.
int16_t BiosReadSectors(uint8_t* buffer, uint16_t bufferLength, const DriveParams& params, Lba lba,
                        uint16_t count);

// Reads (write 0) or writes (write nonzero) one sector: -1 when done, 0 otherwise.
int16_t BiosTransferSector(uint8_t* buffer, const DriveParams& params, Lba lba, int16_t write);
