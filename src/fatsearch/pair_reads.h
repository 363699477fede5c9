// Sectors of the two FAT copies read for a comparison: every buffer is zeroed before
// its read.
#pragma once

#include "disk/sector_io.h"

using SectorReader = int16_t (*)(SectorBuffer&, Lba, const DriveParams&);

// ReadSector or ReadSector2 of `lba` into `sector`; true when the whole sector was read.
bool ReadZeroed(SectorReader read, SectorBuffer& sector, Lba lba, const DriveParams& params);

// Which cached reader serves which copy. The comparisons read copy 1 first through
// ReadSector; TWINFIX reads copy 2 first through ReadSector.
enum class PairOrder { Copy1First, Copy2First };

struct PairRead {
    bool fat1Read = false;
    bool fat2Read = false;
    bool BothRead() const { return fat1Read && fat2Read; }
};

// Pair `k` of the FAT in fatRun: sector k into fat1Sector and sector k + fatSize into
// fat2Sector. Both reads are always made.
PairRead ReadFatPair(Lba k, PairOrder order, const DriveParams& params);
