// The geometry of the selected disk: from the BIOS for BIOS disks, from IDENTIFY DEVICE
// for the ATA positions.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

struct Geometry {
    int32_t cylinders = 0;  // -1: the ATA device did not answer; 0: no usable count
    int32_t heads = 0;
    int32_t sectorsPerTrack = 0;
};

// 127 plus the number of BIOS hard disks, or 0 when the BIOS call fails.
int16_t HighestBiosDriveCode();

Geometry DetectGeometry(DriveCode code, DriveParams& params);
