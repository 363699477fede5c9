// The single-sector write of both repairs, told to the platform with its copy and outcome.
#pragma once

#include "disk/sector_io.h"

// WriteSector of `sector` to `lba`, which lies in FAT copy `copy` (1 or 2); true when
// the whole sector was written.
bool WriteRepairSector(const SectorBuffer& sector, Lba lba, int16_t copy, const DriveParams& params);
