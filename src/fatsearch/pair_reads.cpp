/*
 * Fills fatRun's two copy buffers and reports which reads succeeded; a failed read leaves its
 * buffer in place, so callers must check the flags.
 */
#include "fatsearch/pair_reads.h"

#include "base/bytes.h"
#include "fatsearch/fat_state.h"

bool ReadZeroed(SectorReader read, SectorBuffer& sector, Lba lba, const DriveParams& params) {
    FillBytes(sector.bytes, 0, SECTOR_SIZE);
    return read(sector, lba, params) == FLAG_TRUE;
}

PairRead ReadFatPair(Lba k, PairOrder order, const DriveParams& params) {
    // Here k is an absolute sector number, not an index: with fatSize 200, k 65 pairs with sector
    // 265.
    const Lba twin = k + fatRun.fatSize;
    PairRead read;
    if (order == PairOrder::Copy1First) {
        read.fat1Read = ReadZeroed(ReadSector, fatRun.fat1Sector, k, params);
        read.fat2Read = ReadZeroed(ReadSector2, fatRun.fat2Sector, twin, params);
    } else {
        read.fat2Read = ReadZeroed(ReadSector, fatRun.fat2Sector, twin, params);
        read.fat1Read = ReadZeroed(ReadSector2, fatRun.fat1Sector, k, params);
    }
    return read;
}
