// The entries of a FAT held in memory, 12, 16 or 28 bits each, and what their values mean.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/filesystem/find/file_system.h"

namespace host {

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
    return type == FatType::Fat12 ? index * size_t{3} / 2 : index * (type == FatType::Fat16 ? size_t{2} : size_t{4});
}
inline size_t EntryLastByte(FatType type, uint32_t index) {
    return EntryFirstByte(type, index) + (type == FatType::Fat32 ? 3 : 1);
}

}  // namespace host
