/*
 * Writes one repair sector and reports the outcome to the platform, failed writes included.
 */
#include "repair/repair_write.h"

#include "platform/platform.h"

bool WriteRepairSector(const SectorBuffer& sector, Lba lba, int16_t copy, const DriveParams& params) {
    const bool written = WriteSector(sector, params, lba) == FLAG_TRUE;
    platform::NoteSectorWrite({lba, copy, written});
    return written;
}
