#include "fatsearch/pair_reads.h"

#include "driver/bytes.h"

bool ReadZeroed(SectorReader read, SectorBuffer& sector, Lba lba, const DriveParams& params) {
    FillBytes(sector.bytes, 0, SECTOR_SIZE);
    return read(sector, lba, params) == FLAG_TRUE;
}
