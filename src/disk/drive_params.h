// The one disk of the run and its sector numbering.
#pragma once

#include <stdint.h>

using DriveCode = int16_t;  // 1..4 direct ATA positions, 128..131 BIOS hard disks
using Lba = int32_t;        // 0-based linear sector number over the logical geometry

constexpr DriveCode FIRST_BIOS_DRIVE = 128;
constexpr uint16_t SECTOR_SIZE = 512;
constexpr int16_t FLAG_TRUE = -1;
constexpr int16_t FLAG_FALSE = 0;

struct DriveParams {
    DriveCode driveCode = 0;
    int32_t cylinders = 0;
    int32_t heads = 0;
    int32_t sectorsPerTrack = 0;
    int16_t ataLbaMode = FLAG_FALSE;
    int16_t ataHeads = 0;
    int16_t ataSectorsPerTrack = 0;
    int16_t biosExtensions = FLAG_FALSE;
};

// A location over the logical geometry. The cylinder is kept in 32 bits so that a FAT
// beyond cylinder 32767 keeps its true number.
struct ChsAddress {
    int32_t cylinder = 0;
    int16_t head = 0;
    int16_t sector = 1;  // 1-based
};

inline bool IsBiosDrive(DriveCode code) { return code >= FIRST_BIOS_DRIVE; }

// cylinders × heads × sectorsPerTrack: the number of sectors of the logical geometry.
int32_t TotalSectors(const DriveParams& params);

Lba ChsToLba(int32_t cylinder, int16_t head, int16_t sector, const DriveParams& params);
ChsAddress LbaToChs(Lba lba, const DriveParams& params);
// `lba` over any geometry: the BIOS's for its transfers, the drive's own for ATA registers.
// Both counts must be at least 1.
ChsAddress SplitLba(Lba lba, int32_t heads, int32_t sectorsPerTrack);

int16_t ShiftLeft8(int16_t x);
int16_t ShiftRight8(int16_t x);
