/*
 * Converts between entry numbers and the packed bytes of a FAT in memory, and classifies the
 * values. Reading and writing locate an entry the same way and check it against FatEntryCapacity
 * first, so an index past the buffer reads as free and writes nothing. The value tests build on
 * EndOfChainMark and expect FAT32 values without their reserved bits, as ReadFatEntry returns
 * them.
 */
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

// Without it, a reserved bit set on disk would make an ordinary link look like an end of chain.
constexpr uint32_t FAT32_MASK = 0x0FFFFFFF;

}  // namespace

const char* FatTypeName(FatType type) {
    switch (type) {
        case FatType::Fat12: return "FAT12";
        case FatType::Fat16: return "FAT16";
        case FatType::Fat32: return "FAT32";
    }
    return "FAT";
}

FatType TypeOfClusterCount(uint32_t clusterCount) {
    if (clusterCount < FAT16_LEAST_CLUSTERS) return FatType::Fat12;
    return clusterCount < FAT32_LEAST_CLUSTERS ? FatType::Fat16 : FatType::Fat32;
}

uint32_t FatEntryCapacity(FatType type, size_t bytes) { return static_cast<uint32_t>(bytes * 8 / FatEntryBits(type)); }

uint32_t ReadFatEntry(const uint8_t* fat, size_t bytes, FatType type, uint32_t index) {
    if (index >= FatEntryCapacity(type, bytes)) return 0;
    const size_t at = EntryFirstByte(type, index);
    const uint32_t low16 = fat[at] | uint32_t{fat[at + 1]} << 8;
    switch (type) {
        // Two FAT12 entries share three bytes: in 03 40 00 the even one is 4003h & FFFh = 3, the
        // odd one, a byte on, 0040h >> 4 = 4.
        case FatType::Fat12: return index % 2 == 0 ? low16 & 0xFFF : low16 >> 4;
        case FatType::Fat16: return low16;
        case FatType::Fat32: return (low16 | uint32_t{fat[at + 2]} << 16 | uint32_t{fat[at + 3]} << 24) & FAT32_MASK;
    }
    return 0;
}

void WriteFatEntry(uint8_t* fat, size_t bytes, FatType type, uint32_t index, uint32_t value) {
    if (index >= FatEntryCapacity(type, bytes)) return;
    const size_t at = EntryFirstByte(type, index);
    switch (type) {
        case FatType::Fat12:
            if (index % 2 == 0) {
                fat[at] = static_cast<uint8_t>(value);
                fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | (value >> 8 & 0x0F));
            } else {
                // The low half of this byte is the top of the even entry before it and must
                // survive.
                fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | (value << 4 & 0xF0));
                fat[at + 1] = static_cast<uint8_t>(value >> 4);
            }
            return;
        case FatType::Fat16:
            fat[at] = static_cast<uint8_t>(value);
            fat[at + 1] = static_cast<uint8_t>(value >> 8);
            return;
        case FatType::Fat32:
            fat[at] = static_cast<uint8_t>(value);
            fat[at + 1] = static_cast<uint8_t>(value >> 8);
            fat[at + 2] = static_cast<uint8_t>(value >> 16);
            fat[at + 3] = static_cast<uint8_t>((fat[at + 3] & 0xF0) | (value >> 24 & 0x0F));
            return;
    }
}

uint32_t EndOfChainMark(FatType type) {
    return type == FatType::Fat12 ? 0xFF8 : type == FatType::Fat16 ? 0xFFF8 : 0x0FFFFFF8;
}

uint32_t BadClusterMark(FatType type) { return EndOfChainMark(type) - 1; }

bool HoldsEntry1Mark(FatType type, uint32_t value) {
    const uint32_t flags = type == FatType::Fat16 ? 0xC000 : type == FatType::Fat32 ? 0x0C000000 : 0;
    // FAT16's 3FF8h, both flags clear, becomes FFFFh and passes; FFF0h becomes FFF7h, the
    // bad-cluster mark, and fails.
    return EndsChain(type, value | flags | 7);
}

}  // namespace host
