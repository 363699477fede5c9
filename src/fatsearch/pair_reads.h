// One sector of a FAT copy read for a comparison: the buffer is zeroed before the read.
#pragma once

#include "disk/sector_io.h"

using SectorReader = int16_t (*)(SectorBuffer&, Lba, const DriveParams&);

// ReadSector or ReadSector2 of `lba` into `sector`; true when the whole sector was read.
bool ReadZeroed(SectorReader read, SectorBuffer& sector, Lba lba, const DriveParams& params);
