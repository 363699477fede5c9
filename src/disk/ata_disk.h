// Direct access to the ATA positions through the controller's task-file ports.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"
#include "disk/sector_io.h"

struct IdentifyBlock {
    uint8_t bytes[SECTOR_SIZE];  // word k at bytes 2k (low) and 2k + 1 (high)
};

int16_t AtaReadSector(SectorBuffer& buffer, Lba lba, const DriveParams& params);
int16_t AtaIdentify(DriveCode code, IdentifyBlock& block);
