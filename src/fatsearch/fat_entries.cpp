#include "fatsearch/fat_entries.h"

#include "fatsearch/pair_class.h"

namespace {

// The values of one type's entries: the bits it keeps, its bad-cluster mark (the
// end-of-chain marks lie above it), and the volume flags that entry 1 may clear.
struct EntryRule {
    uint32_t mask;
    uint32_t bad;
    uint32_t volumeFlags;
};

EntryRule RuleOf(FatType type) {
    switch (type) {
        case FatType::Fat12: return {0xFFF, 0xFF7, 0};
        case FatType::Fat16: return {0xFFFF, 0xFFF7, 0xC000};
        case FatType::Fat32: break;
    }
    return {0x0FFFFFFF, 0x0FFFFFF7, 0x0C000000};
}

uint32_t Little(const uint8_t* p, uint16_t bytes) {
    uint32_t value = 0;
    for (uint16_t i = bytes; i > 0; --i) value = value << 8 | p[i - 1];
    return value;
}

// The entries a copy holds, one per cluster number it can name; of a padded copy, those
// of the type's longest copy.
uint32_t EntryCount(FatType type, int32_t copySectors) {
    const int32_t longest = LongestCopy(type);
    const uint32_t sectors = static_cast<uint32_t>(copySectors < longest ? copySectors : longest);
    switch (type) {
        case FatType::Fat12: return sectors * 1024 / 3;
        case FatType::Fat16: return sectors * 256;
        case FatType::Fat32: break;
    }
    return sectors * 128;
}

bool IsEndOfChain(uint32_t value, const EntryRule& rule) { return (value & rule.mask) > rule.bad; }

bool EntryValid(uint32_t entry, uint32_t value, uint32_t entryCount, const EntryRule& rule) {
    value &= rule.mask;
    if (entry >= entryCount) return value == 0;
    if (entry == 0) return IsMediaByte(static_cast<uint8_t>(value)) && (value | 0xFF) == rule.mask;
    if (entry == 1) return IsEndOfChain(value | rule.volumeFlags, rule);
    return value == 0 || value >= rule.bad || (value >= 2 && value < entryCount);
}

// The 12-bit entries whose two bytes both lie in sector `index`.
bool Fat12EntriesValid(const SectorBuffer& sector, int32_t index, uint32_t entryCount) {
    const EntryRule rule = RuleOf(FatType::Fat12);
    const uint32_t firstByte = static_cast<uint32_t>(index) * SECTOR_SIZE;
    for (uint32_t entry = (2 * firstByte + 2) / 3;; ++entry) {
        const uint32_t at = entry * 3 / 2 - firstByte;
        if (at + 1 >= SECTOR_SIZE) return true;
        const uint32_t pair = Little(sector.bytes + at, 2);
        if (!EntryValid(entry, entry % 2 == 0 ? pair & 0xFFF : pair >> 4, entryCount, rule)) return false;
    }
}

}  // namespace

int32_t LongestCopy(FatType type) {
    switch (type) {
        case FatType::Fat12: return FAT12_LONGEST_COPY;
        case FatType::Fat16: return FAT16_LONGEST_COPY;
        case FatType::Fat32: break;
    }
    return FAT32_LONGEST_COPY;
}

int32_t LongestPaddedCopy(FatType type) {
    const int32_t clusters = (LongestCopy(type) + MOST_CLUSTER_SECTORS - 1) / MOST_CLUSTER_SECTORS;
    return clusters * MOST_CLUSTER_SECTORS;
}

bool CopyCanBe(FatType type, int32_t copySectors) { return copySectors <= LongestPaddedCopy(type); }

bool MediaCanBe(FatType type, uint8_t media) { return type == FatType::Fat12 || media == 0xF0 || media == 0xF8; }

bool OpensAsFat32(const uint8_t* bytes) {
    const EntryRule rule = RuleOf(FatType::Fat32);
    // Formatters leave the reserved bits of entry 0 clear; a FAT16 opens FFh there.
    return bytes[3] == 0x0F && EntryValid(0, Little(bytes, 4), 2, rule) && EntryValid(1, Little(bytes + 4, 4), 2, rule);
}

bool EntriesValid(const SectorBuffer& sector, int32_t index, int32_t copySectors, FatType type) {
    const uint32_t entryCount = EntryCount(type, copySectors);
    if (type == FatType::Fat12) return Fat12EntriesValid(sector, index, entryCount);
    const EntryRule rule = RuleOf(type);
    const uint16_t width = type == FatType::Fat16 ? 2 : 4;
    const uint32_t first = static_cast<uint32_t>(index) * (SECTOR_SIZE / width);
    for (uint16_t at = 0; at < SECTOR_SIZE; at = static_cast<uint16_t>(at + width))
        if (!EntryValid(first + at / width, Little(sector.bytes + at, width), entryCount, rule)) return false;
    return true;
}
