// The FAT's vocabulary: its types, their names and entry widths, the cluster counts that
// make each type, and the entries of a FAT held in memory (12, 16 or 28 bits each) with
// what their values mean.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/filesystem/find/file_system.h"

namespace host {

// The fewest clusters a FAT16 and a FAT32 have; fewer make the type below.
constexpr uint32_t FAT16_LEAST_CLUSTERS = 4085;
constexpr uint32_t FAT32_LEAST_CLUSTERS = 65525;

const char* FatTypeName(FatType type);  // "FAT12", "FAT16", "FAT32"
// The bits an entry takes on disk: 12, 16, or 32 (FAT32's four top bits reserved).
inline uint32_t FatEntryBits(FatType type) { return type == FatType::Fat12 ? 12 : type == FatType::Fat16 ? 16 : 32; }
// The type that `clusterCount` clusters make: below 4085 FAT12, below 65525 FAT16.
FatType TypeOfClusterCount(uint32_t clusterCount);

// How many entries `bytes` bytes of a FAT of `type` hold.
uint32_t FatEntryCapacity(FatType type, size_t bytes);
// Entry `index`; 0 when it lies beyond `bytes`. FAT32's four top bits are dropped.
uint32_t ReadFatEntry(const uint8_t* fat, size_t bytes, FatType type, uint32_t index);
// Sets entry `index` (FAT32: keeps the four top bits there); nothing beyond `bytes`.
void WriteFatEntry(uint8_t* fat, size_t bytes, FatType type, uint32_t index, uint32_t value);

// The first value that ends a chain (FF8h, FFF8h, FFFFFF8h) and the bad-cluster mark.
uint32_t EndOfChainMark(FatType type);
uint32_t BadClusterMark(FatType type);
inline bool EndsChain(FatType type, uint32_t value) { return value >= EndOfChainMark(type); }
// Entry 1 holds an end mark; FAT16's and FAT32's two flag bits (clean shutdown, no disk
// error) may be clear in it, and its low three bits are any.
bool HoldsEntry1Mark(FatType type, uint32_t value);

// The byte range [first, last] of the FAT that entry `index` occupies.
inline size_t EntryFirstByte(FatType type, uint32_t index) {
    return index * size_t{FatEntryBits(type)} / 8;
}
inline size_t EntryLastByte(FatType type, uint32_t index) {
    return EntryFirstByte(type, index) + (type == FatType::Fat32 ? 3 : 1);
}

}  // namespace host
