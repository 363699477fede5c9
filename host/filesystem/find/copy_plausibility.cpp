/*
 * Scores two copies of a FAT in the sectors the caller lists, without knowing the geometry. Both
 * copies are read whole, and copy 1 alone settles the FAT type. Both are then counted under that
 * one type, so that the two totals can be compared.
 */
#include "host/filesystem/find/copy_plausibility.h"

#include <algorithm>
#include <cstdint>

#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/fat_merge.h"

namespace host {

namespace {

// `entries` is what the FAT has room for, not the cluster count, so a link past the last real
// cluster may still pass.
bool Plausible(FatType type, uint32_t value, uint32_t entries) {
    return (value >= 2 && value < entries) || EndsChain(type, value) || value == BadClusterMark(type);
}

// Entries that begin in sectors [first, first + count) of `copy` that can (or, with
// `plausible` false, cannot) be right; free entries are neither.
uint64_t CountEntries(const FatCopy& copy, FatType type, uint32_t first, uint32_t count, bool plausible) {
    const uint32_t entries = FatEntryCapacity(type, copy.bytes.size());
    const size_t from = size_t{first} * SECTOR_BYTES, to = size_t{first + count} * SECTOR_BYTES;
    const size_t bits = FatEntryBits(type);
    // A FAT12 entry can straddle two sectors and counts for the one it begins in: for sector 1,
    // 512 * 8 / 12 gives entry 341, which begins at byte 511, so the loop moves on to 342 at byte
    // 513.
    uint32_t i = static_cast<uint32_t>(from * 8 / bits);
    while (EntryFirstByte(type, i) < from) ++i;
    uint64_t counted = 0;
    for (i = std::max<uint32_t>(i, 2); i < entries && EntryFirstByte(type, i) < to; ++i) {
        const uint32_t value = ReadFatEntry(copy.bytes.data(), copy.bytes.size(), type, i);
        if (value != 0 && Plausible(type, value, entries) == plausible) ++counted;
    }
    return counted;
}

FatType LikeliestType(const FatCopy& copy1, uint32_t fatSize) {
    FatType best = FatType::Fat16;
    uint64_t fewest = UINT64_MAX;
    for (const FatType type : {FatType::Fat16, FatType::Fat12, FatType::Fat32}) {
        const uint64_t wrong = CountEntries(copy1, type, 0, fatSize, false);
        // Strictly fewer, so a tie keeps the type tried earlier, FAT16 first.
        if (wrong < fewest) best = type, fewest = wrong;
    }
    return best;
}

}  // namespace

CopyPlausibility ComparePlausibility(DiskLayer& disk, uint64_t fat1Lba, uint64_t fat2Lba, uint32_t fatSize,
                                     const std::vector<uint32_t>& sectors) {
    const FatCopy copy1 = ReadFatCopy(disk, fat1Lba, fatSize);
    const FatCopy copy2 = ReadFatCopy(disk, fat2Lba, fatSize);
    const FatType type = LikeliestType(copy1, fatSize);
    CopyPlausibility result;
    for (const uint32_t sector : sectors) {
        if (sector >= fatSize) continue;
        result.copy1 += CountEntries(copy1, type, sector, 1, true);
        result.copy2 += CountEntries(copy2, type, sector, 1, true);
    }
    return result;
}

}  // namespace host
