/*
 * Judges sector contents already in memory, with no reads and no state of its own;
 * ClassifySectorPair builds its verdict on a pair from the equality and filler tests.
 */
#include "fatsearch/pair_class.h"

#include "base/bytes.h"

bool IsFdiskFilled(const SectorBuffer& sector) {
    for (uint8_t b : sector.bytes)
        if (b != FDISK_FILL_BYTE) return false;
    return true;
}

bool SectorsEqual(const SectorBuffer& a, const SectorBuffer& b) {
    return BytesEqual(a.bytes, b.bytes, SECTOR_SIZE);
}

bool HasFatSignature(const SectorBuffer& sector) {
    return BytesEqual(sector.bytes, FAT_SIGNATURE, sizeof FAT_SIGNATURE);
}

bool IsMediaByte(uint8_t byte) { return byte == 0xF0 || byte >= 0xF8; }

bool HasDeepFatSignature(const uint8_t* sector) {
    if (!IsMediaByte(sector[0]) || sector[1] != 0xFF || sector[2] != 0xFF) return false;
    // Goes on past byte 2 only when the media byte is itself FFh; F8h FFh FFh passes at i = 0.
    for (uint16_t i = 0; i < SECTOR_SIZE; ++i)
        if (sector[i] != 0xFF) return true;
    return false;
}

bool IsBootSector(const uint8_t* sector) {
    const bool jump = (sector[0] == 0xEB && sector[2] == 0x90) || sector[0] == 0xE9;
    return jump && sector[510] == 0x55 && sector[511] == 0xAA;
}

SectorPairClass ClassifySectorPair(const SectorBuffer& fat1Sector, const SectorBuffer& fat2Sector,
                                   bool readFailed) {
    // Must come before the equality test: buffers are zeroed before their reads, so two failed
    // reads could compare equal.
    if (readFailed) return SectorPairClass::Bad;
    if (SectorsEqual(fat1Sector, fat2Sector)) return SectorPairClass::Good;
    // Two filled sectors were equal and returned above, so this means exactly one is filled.
    if (IsFdiskFilled(fat1Sector) != IsFdiskFilled(fat2Sector)) return SectorPairClass::Repairable;
    return SectorPairClass::Bad;
}
