#include "host/filesystem/find/fat_merge.h"

#include <algorithm>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

constexpr uint32_t READ_CHUNK = 128;

void ReadSectorBySector(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* out, std::vector<bool>& usable,
                        size_t firstSector) {
    for (uint32_t i = 0; i < count; ++i)
        if (!disk.Read(lba + i, 1, out + size_t{i} * SECTOR_BYTES)) {
            std::fill_n(out + size_t{i} * SECTOR_BYTES, SECTOR_BYTES, uint8_t{0});
            usable[firstSector + i] = false;
        }
}

class CopyView {
public:
    CopyView(const FatCopy& copy, FatType type, uint32_t clusterCount, const std::vector<bool>& linked)
        : copy_(copy), type_(type), clusterCount_(clusterCount), linked_(linked) {}

    // Marks in `linked` the clusters a link of this copy leads to.
    void MarkLinks(std::vector<bool>& linked) const {
        for (uint32_t i = 2; i < clusterCount_ + 2; ++i)
            if (const uint32_t next = Entry(i); next >= 2 && next < clusterCount_ + 2) linked[next] = true;
    }

    uint32_t Entry(uint32_t index) const { return ReadFatEntry(copy_.bytes.data(), copy_.bytes.size(), type_, index); }
    bool InUsableSectors(uint32_t index) const {
        const size_t first = EntryFirstByte(type_, index) / SECTOR_BYTES;
        const size_t last = EntryLastByte(type_, index) / SECTOR_BYTES;
        return last < copy_.usable.size() && copy_.usable[first] && copy_.usable[last];
    }
    // A value a cluster's entry may hold: free where nothing leads to it, a link to a
    // cluster of the file system that is in use, bad, or an end of chain.
    bool Plausible(uint32_t index) const {
        const uint32_t value = Entry(index);
        if (index < 2) return index == 0 ? (value & 0xFF) >= 0xF0 : HoldsEntry1Mark(type_, value);
        if (value == 0) return index >= linked_.size() || !linked_[index];
        if (value == BadClusterMark(type_) || EndsChain(type_, value)) return true;
        if (value < 2 || value >= clusterCount_ + 2) return false;
        return Entry(value) != 0;  // a chain into free space cannot be right
    }
    bool Usable(uint32_t index) const { return InUsableSectors(index) && Plausible(index); }

private:
    const FatCopy& copy_;
    FatType type_;
    uint32_t clusterCount_;
    const std::vector<bool>& linked_;  // clusters a link of either copy or a folder leads to
};

}  // namespace

FatCopy ReadFatCopy(DiskLayer& disk, uint64_t lba, uint32_t sectors) {
    FatCopy copy{std::vector<uint8_t>(size_t{sectors} * SECTOR_BYTES), std::vector<bool>(sectors, true)};
    for (uint32_t done = 0; done < sectors; done += READ_CHUNK) {
        const uint32_t count = std::min(READ_CHUNK, sectors - done);
        uint8_t* out = copy.bytes.data() + size_t{done} * SECTOR_BYTES;
        if (!disk.Read(lba + done, count, out)) ReadSectorBySector(disk, lba + done, count, out, copy.usable, done);
    }
    for (uint32_t i = 0; i < sectors; ++i)
        if (SectorFilledWith(copy.bytes.data() + size_t{i} * SECTOR_BYTES, FDISK_FILLER)) copy.usable[i] = false;
    return copy;
}

MergedFat MergeFatCopies(const FatCopy& copy1, const FatCopy& copy2, FatType type, uint32_t clusterCount,
                         const std::vector<uint32_t>& firstClusters) {
    MergedFat merged{copy1.bytes, {}};
    // Where copy 1 cannot be used at all, its bytes start from copy 2's (FAT12 entries
    // share bytes, so a whole sector is taken before entries are set one by one).
    for (size_t s = 0; s < copy1.usable.size() && s < copy2.usable.size(); ++s)
        if (!copy1.usable[s] && copy2.usable[s])
            std::copy_n(copy2.bytes.begin() + static_cast<long>(s * SECTOR_BYTES), SECTOR_BYTES,
                        merged.bytes.begin() + static_cast<long>(s * SECTOR_BYTES));
    std::vector<bool> linked(size_t{clusterCount} + 2, false);
    const CopyView one(copy1, type, clusterCount, linked);
    const CopyView two(copy2, type, clusterCount, linked);
    one.MarkLinks(linked);
    two.MarkLinks(linked);
    for (uint32_t first : firstClusters)
        if (first >= 2 && first < clusterCount + 2) linked[first] = true;
    const uint32_t entries = std::min(FatEntryCapacity(type, copy1.bytes.size()), clusterCount + 2);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t a = one.Entry(i), b = two.Entry(i);
        uint32_t value = a;
        if (a != b) {
            const bool useA = one.Usable(i), useB = two.Usable(i);
            if (!useA && useB) value = b;
            else if (useA && useB) merged.disputedEntries.push_back(i);
            else if (!one.InUsableSectors(i) && two.InUsableSectors(i)) value = b;
        }
        WriteFatEntry(merged.bytes.data(), merged.bytes.size(), type, i, value);
    }
    return merged;
}

}  // namespace host
