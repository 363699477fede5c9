/*
 * Judges by simple counts whether a sector could hold 32-bit or 16-bit FAT entries. A sector of
 * zeros passes, since zero entries count as FAT-shaped.
 */
#include "repair/fat_shape.h"

namespace {

constexpr int16_t FAT32_HIGH_BYTES_NEEDED = 124;
constexpr int16_t FAT16_CHAIN_STEPS_ABOVE = 30;
constexpr int16_t FAT16_SHAPED_ENTRIES_ABOVE = 150;

uint16_t Entry16(const SectorBuffer& sector, uint16_t index) {
    const uint8_t* p = sector.bytes + 2 * index;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool LooksLikeFat32(const SectorBuffer& sector) {
    int16_t count = 0;
    // Entries are little-endian, so the high byte is the last of each four: offsets 3, 7 and so on
    // to 511.
    for (uint16_t offset = 3; offset < SECTOR_SIZE; offset += 4) {
        const uint8_t high = sector.bytes[offset];
        if (high == 0x00 || high == 0x0F) ++count;
    }
    return count >= FAT32_HIGH_BYTES_NEEDED;
}

bool LooksLikeFat16(const SectorBuffer& sector) {
    int16_t zeroEntries = 0, endEntries = 0, chainSteps = 0;
    uint32_t previous = 0;  // wide, so that FFFFh + 1 matches no entry
    for (uint16_t i = 0; i < SECTOR_SIZE / 2; ++i) {
        const uint16_t entry = Entry16(sector, i);
        if (entry == 0)
            ++zeroEntries;
        else if (entry == 0xFFFF)
            ++endEntries;
        // A run of 32 consecutive values such as 5 to 36 gives 31 steps, just enough; FFFFh after
        // FFFEh counts as both step and end.
        if (entry == previous + 1) ++chainSteps;
        previous = entry;
    }
    return chainSteps > FAT16_CHAIN_STEPS_ABOVE ||
           zeroEntries + chainSteps + endEntries > FAT16_SHAPED_ENTRIES_ABOVE;
}

bool LooksLikeFat(const SectorBuffer& sector) { return LooksLikeFat32(sector) || LooksLikeFat16(sector); }
