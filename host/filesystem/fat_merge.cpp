/*
 * Reads the two copies of a FAT and merges them into one table, entry by entry. Reading records
 * which sectors can be relied on, and merging weighs that record together with whether each value
 * makes sense as a FAT entry. Where both copies look right but differ, copy 1 wins and the entry
 * is listed as disputed.
 */
#include "host/filesystem/fat_merge.h"

#include <algorithm>

#include "host/filesystem/fat_entries.h"

namespace host {

namespace {

constexpr uint8_t FDISK_FILLER = 0xF6;
constexpr uint32_t READ_CHUNK = 128;

bool IsFiller(const uint8_t* sector) {
    return std::all_of(sector, sector + SECTOR_BYTES, [](uint8_t b) { return b == FDISK_FILLER; });
}

// The fallback for a failed chunk, so that one bad sector costs itself and not its neighbours.
// `lba` counts on the disk, while `firstSector` is the chunk's place within the copy and indexes
// `usable`.
void ReadSectorBySector(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* out, std::vector<bool>& usable,
                        size_t firstSector) {
    for (uint32_t i = 0; i < count; ++i)
        if (!disk.Read(lba + i, 1, out + size_t{i} * SECTOR_BYTES)) {
            std::fill_n(out + size_t{i} * SECTOR_BYTES, SECTOR_BYTES, uint8_t{0});
            usable[firstSector + i] = false;
        }
}

// Holds the copy by reference, so the FatCopy must outlive the view.
struct CopyView {
    const FatCopy& copy;
    FatType type;
    uint32_t clusterCount;

    uint32_t Entry(uint32_t index) const { return ReadFatEntry(copy.bytes.data(), copy.bytes.size(), type, index); }
    // A FAT12 entry can straddle two sectors: with 512-byte sectors, entry 341 starts in byte 511
    // and ends in byte 512, so both must be usable. Checking `last` against the size covers
    // `first` too.
    bool InUsableSectors(uint32_t index) const {
        const size_t first = EntryFirstByte(type, index) / SECTOR_BYTES;
        const size_t last = EntryLastByte(type, index) / SECTOR_BYTES;
        return last < copy.usable.size() && copy.usable[first] && copy.usable[last];
    }
    // A value a cluster's entry may hold: free, a link to a cluster of the file system
    // that is in use, bad, or an end of chain.
    bool Plausible(uint32_t index) const {
        const uint32_t value = Entry(index);
        if (index < 2) return index == 0 ? (value & 0xFF) >= 0xF0 : EndsChain(type, value | 7);
        if (value == 0 || value == BadClusterMark(type) || EndsChain(type, value)) return true;
        // Clusters are numbered from 2, so with 100 clusters a link may be 2 to 101. This test
        // also keeps the lookup below within the file system's entries.
        if (value < 2 || value >= clusterCount + 2) return false;
        return Entry(value) != 0;  // a chain into free space cannot be right
    }
    bool Usable(uint32_t index) const { return InUsableSectors(index) && Plausible(index); }
};

}  // namespace

FatCopy ReadFatCopy(DiskLayer& disk, uint64_t lba, uint32_t sectors) {
    FatCopy copy{std::vector<uint8_t>(size_t{sectors} * SECTOR_BYTES), std::vector<bool>(sectors, true)};
    for (uint32_t done = 0; done < sectors; done += READ_CHUNK) {
        const uint32_t count = std::min(READ_CHUNK, sectors - done);
        uint8_t* out = copy.bytes.data() + size_t{done} * SECTOR_BYTES;
        if (!disk.Read(lba + done, count, out)) ReadSectorBySector(disk, lba + done, count, out, copy.usable, done);
    }
    // Filler reads without error, so it is looked for separately once the bytes are in.
    for (uint32_t i = 0; i < sectors; ++i)
        if (IsFiller(copy.bytes.data() + size_t{i} * SECTOR_BYTES)) copy.usable[i] = false;
    return copy;
}

MergedFat MergeFatCopies(const FatCopy& copy1, const FatCopy& copy2, FatType type, uint32_t clusterCount) {
    MergedFat merged{copy1.bytes, {}};
    // Where copy 1 cannot be used at all, its bytes start from copy 2's (FAT12 entries
    // share bytes, so a whole sector is taken before entries are set one by one).
    for (size_t s = 0; s < copy1.usable.size() && s < copy2.usable.size(); ++s)
        if (!copy1.usable[s] && copy2.usable[s])
            std::copy_n(copy2.bytes.begin() + static_cast<long>(s * SECTOR_BYTES), SECTOR_BYTES,
                        merged.bytes.begin() + static_cast<long>(s * SECTOR_BYTES));
    const CopyView one{copy1, type, clusterCount};
    const CopyView two{copy2, type, clusterCount};
    // Entries 0 and 1 stand before the first cluster, hence the 2. Bytes past the last entry stay
    // as the sector copy above left them.
    const uint32_t entries = std::min(FatEntryCapacity(type, copy1.bytes.size()), clusterCount + 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t a = one.Entry(i), b = two.Entry(i);
        uint32_t value = a;
        // Equal values are taken without any check, as there is nothing to choose between.
        if (a != b) {
            const bool useA = one.Usable(i), useB = two.Usable(i);
            // A lone usable value wins. If neither is usable, copy 2 is taken only where its
            // sectors were readable and copy 1's were not; otherwise copy 1 stands.
            if (!useA && useB) value = b;
            else if (useA && useB) merged.disputedEntries.push_back(i);
            else if (!one.InUsableSectors(i) && two.InUsableSectors(i)) value = b;
        }
        // Written even when copy 1's value stands, because a sector taken whole from copy 2 may
        // have replaced its bytes.
        WriteFatEntry(merged.bytes.data(), merged.bytes.size(), type, i, value);
    }
    return merged;
}

}  // namespace host
