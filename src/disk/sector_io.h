// Every sector read and write of the FAT search, the examination and the repair.
// Two read operations, each with its own eight-sector read-ahead cache, so that the two
// interleaved streams of a FAT comparison do not evict each other.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

constexpr uint16_t READ_AHEAD_SECTORS = 8;

struct SectorBuffer {
    uint8_t bytes[SECTOR_SIZE];
};

struct ReadCache {
    uint8_t sectors[READ_AHEAD_SECTORS * SECTOR_SIZE];
    Lba firstLba;
    DriveCode cachedDrive;  // 0: empty
};

// Empties both caches; the entry point calls it at the start of every run.
void ResetSectorCaches();

int16_t ReadSector(SectorBuffer& buffer, Lba lba, const DriveParams& params);
int16_t ReadSector2(SectorBuffer& buffer, Lba lba, const DriveParams& params);
int16_t WriteSector(const SectorBuffer& buffer, const DriveParams& params, Lba lba);
