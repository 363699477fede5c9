// The geometry of the selected disk: from the BIOS for BIOS disks, from IDENTIFY DEVICE
// for the ATA positions.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// The most the FAT search adds to a sector number: a candidate + FULL_WINDOW_ROOM is
// compared with the last sector. Every geometry is kept small enough that such sums
// stay inside the 32-bit signed range.
constexpr int32_t FULL_WINDOW_ROOM = 35000;
// The most sectors a geometry may hold; the cylinders of a larger disk are cut to fit.
constexpr int32_t MAX_SUPPORTED_SECTORS = INT32_MAX - FULL_WINDOW_ROOM;

struct Geometry {
    int32_t cylinders = 0;  // -1: no device answered, or no sector can be addressed; 0: no usable count
    int32_t heads = 0;
    int32_t sectorsPerTrack = 0;
    bool cutTo32Bits = false;  // the cylinders were cut to MAX_SUPPORTED_SECTORS
};

// 127 plus the number of BIOS hard disks, or 0 when the BIOS call fails.
int16_t HighestBiosDriveCode();

Geometry DetectGeometry(DriveCode code, DriveParams& params);
