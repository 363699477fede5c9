#include "host/filesystem/find/root_evidence.h"

#include <algorithm>

#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/sector_reads.h"

namespace host {

namespace {

constexpr uint32_t ENTRIES_A_SECTOR = SECTOR_BYTES / FOLDER_ENTRY_BYTES;

}  // namespace

FixedRoot ReadFixedRoot(DiskLayer& disk, uint64_t rootLba, uint64_t limitLba, uint32_t mostSectors) {
    FixedRoot root;
    const uint64_t end = std::min(limitLba, disk.SectorCount());
    root.sectorsRead = static_cast<uint32_t>(std::min<uint64_t>(mostSectors, end - std::min(end, rootLba)));
    std::vector<uint8_t> bytes(size_t{root.sectorsRead} * SECTOR_BYTES);
    if (root.sectorsRead == 0) return root;
    // The stretch runs on into the data area, where a sector may not be read.
    const uint32_t firstUnreadable = ReadReadable(disk, rootLba, root.sectorsRead, bytes.data());
    root.entries = ParseFolder(bytes.data(), bytes.size(), false);
    const uint32_t used = static_cast<uint32_t>(root.entries.size());
    root.firstFree = (used + ENTRIES_A_SECTOR - 1) / ENTRIES_A_SECTOR;
    root.zeroUpTo = root.firstFree;
    while (root.zeroUpTo < root.sectorsRead && SectorFilledWith(bytes.data() + size_t{root.zeroUpTo} * SECTOR_BYTES, 0)) ++root.zeroUpTo;
    // An unreadable sector among the entries leaves no root evidence; one in the zeroed run
    // may or may not have been zero, so the run's end is no sign of where the data begins.
    if (firstUnreadable < root.firstFree) return FixedRoot{};
    if (firstUnreadable <= root.zeroUpTo) root.sectorsRead = root.zeroUpTo;
    return root;
}

std::vector<FolderEntry> ReadFat32Root(DiskLayer& disk, const std::vector<uint8_t>& fat, uint32_t clusterCount,
                                       uint64_t dataLba, uint32_t sectorsPerCluster, uint32_t mostBytes) {
    const Chain chain = FollowChain(fat, FatType::Fat32, 2, clusterCount, mostBytes / SECTOR_BYTES / sectorsPerCluster);
    std::vector<FolderEntry> entries;
    std::vector<uint8_t> bytes(size_t{sectorsPerCluster} * SECTOR_BYTES);
    for (uint32_t cluster : chain.clusters) {
        const uint64_t lba = dataLba + uint64_t{cluster - 2} * sectorsPerCluster;
        if (lba + sectorsPerCluster > disk.SectorCount() || !disk.Read(lba, sectorsPerCluster, bytes.data())) break;
        const std::vector<FolderEntry> part = ParseFolder(bytes.data(), bytes.size(), true);
        entries.insert(entries.end(), part.begin(), part.end());
        if (part.size() * FOLDER_ENTRY_BYTES < bytes.size()) break;  // the end mark
    }
    return entries;
}

}  // namespace host
