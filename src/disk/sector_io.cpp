/*
 * Moves single sectors to and from a disk, by direct ATA transfer or through the BIOS depending on
 * the drive code. BIOS reads fill the cache of the read operation used, starting at the sector
 * asked for, so ascending reads mostly hit memory. Writes go straight to BiosTransferSector, after
 * both caches are emptied so that no old sector is served later.
 */
#include "disk/sector_io.h"

#include "base/bytes.h"

#include "disk/ata_disk.h"
#include "disk/bios_disk.h"

namespace {

ReadCache readCache1;
ReadCache readCache2;

void Empty(ReadCache& cache) {
    cache.firstLba = 0;
    cache.cachedDrive = 0;
}

int16_t CachedRead(ReadCache& cache, SectorBuffer& buffer, Lba lba, const DriveParams& params) {
    if (lba < 0) {
        Empty(cache);
        return FLAG_FALSE;
    }
    if (lba >= TotalSectors(params)) return FLAG_FALSE;
    if (!IsBiosDrive(params.driveCode)) return AtaReadSector(buffer, lba, params);

    // With firstLba 100, sectors 100 to 107 are hits, and 103 is copied from three sectors into
    // the cache.
    if (cache.cachedDrive == params.driveCode && cache.firstLba <= lba &&
        lba < cache.firstLba + READ_AHEAD_SECTORS) {
        CopyBytes(buffer.bytes, cache.sectors + (lba - cache.firstLba) * SECTOR_SIZE, SECTOR_SIZE);
        return FLAG_TRUE;
    }
    if (BiosReadSectors(cache.sectors, sizeof cache.sectors, params, lba, READ_AHEAD_SECTORS) ==
        FLAG_TRUE) {
        cache.firstLba = lba;
        cache.cachedDrive = params.driveCode;
        CopyBytes(buffer.bytes, cache.sectors, SECTOR_SIZE);
        return FLAG_TRUE;
    }
    // One sector of the run may have failed it, so the wanted one is tried alone. The cache may be
    // partly overwritten and must not be used.
    Empty(cache);
    return BiosTransferSector(buffer.bytes, params, lba, 0);
}

}  // namespace

void ResetSectorCaches() {
    Empty(readCache1);
    Empty(readCache2);
}

int16_t ReadSector(SectorBuffer& buffer, Lba lba, const DriveParams& params) {
    return CachedRead(readCache1, buffer, lba, params);
}

int16_t ReadSector2(SectorBuffer& buffer, Lba lba, const DriveParams& params) {
    return CachedRead(readCache2, buffer, lba, params);
}

int16_t WriteSector(const SectorBuffer& buffer, const DriveParams& params, Lba lba) {
    ResetSectorCaches();
    // The BIOS only reads from the buffer on a write.
    return BiosTransferSector(const_cast<uint8_t*>(buffer.bytes), params, lba, 1);
}
