// Direct access to the ATA positions (DriveCode 1 to 4) through the controller's
// task-file ports: programmed input/output and polling, one sector per command.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"
#include "disk/sector_io.h"

constexpr uint16_t IDENTIFY_WORDS = 256;

// The drive's IDENTIFY DEVICE data in the order read.
struct IdentifyBlock {
    uint8_t bytes[SECTOR_SIZE];  // word k at bytes 2k (low) and 2k + 1 (high)
};

// Word k of the block as a signed 16-bit number.
int16_t IdentifyWord(const IdentifyBlock& block, uint16_t k);

// Reads one sector with READ SECTORS: -1 when the drive reported no counted error, else
// 0. The buffer always holds the 256 words the data port delivered.
int16_t AtaReadSector(SectorBuffer& buffer, Lba lba, const DriveParams& params);

// -1 when a full block of IDENTIFY DEVICE data was read whose word 1 is above 1 and
// differs from word 6; 0 otherwise.
int16_t AtaIdentify(DriveCode code, IdentifyBlock& block);
