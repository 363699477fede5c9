#include "host/filesystem/find/start_inference.h"

#include <algorithm>
#include <vector>

#include "host/filesystem/find/boot_sector_writer.h"
#include "host/filesystem/find/number_text.h"

namespace host {

namespace {

constexpr uint64_t MAX_RESERVED = 4096;   // the reserved sectors sought before a FAT
constexpr uint64_t MIB_SECTORS = 2048;    // partitions aligned to 1 MiB
constexpr uint64_t TRACK_SECTORS = 63;    // the DOS layout: partitions on a track boundary
constexpr uint64_t USUAL_RESERVED = 64;   // what DOS, Windows 9x and mkfs.fat reserve at most

// The sectors of [from, to) that hold a FAT32 FSInfo sector.
std::vector<uint64_t> FsInfoSectors(DiskLayer& disk, uint64_t from, uint64_t to) {
    std::vector<uint64_t> found;
    std::vector<uint8_t> bytes(static_cast<size_t>(to - from) * SECTOR_BYTES);
    if (to <= from || !disk.Read(from, static_cast<uint32_t>(to - from), bytes.data())) return found;
    for (uint64_t i = 0; i < to - from; ++i)
        if (IsFsInfo(bytes.data() + i * SECTOR_BYTES)) found.push_back(from + i);
    return found;
}

// How likely `start` is the first sector of a file system whose FAT follows `reserved`
// sectors after it: the boundaries partitioning tools use (the disk's start, a 1 MiB
// boundary, a track), the reserved counts DOS and mkfs.fat make, the data area aligned to
// a cluster as mkfs.fat aligns it.
int Likelihood(const FatGeometry& g, uint64_t start, uint64_t reserved) {
    int score = 0;
    if (start == 0) score += 4;
    if (start > 0 && start % MIB_SECTORS == 0) score += 4;
    if (start > 0 && start % TRACK_SECTORS == 0) score += 4;
    if (reserved == (g.type == FatType::Fat32 ? 32u : 1u)) score += 3;
    if (reserved <= USUAL_RESERVED) score += 1;
    const uint64_t dataOffset = reserved + uint64_t{g.fatCount} * g.fatSectors + g.RootSectors();
    if (g.sectorsPerCluster > 1 && dataOffset % g.sectorsPerCluster == 0) score += 1;
    return score;
}

}  // namespace

StartChoice InferStart(DiskLayer& disk, const FatGeometry& g, uint64_t fat1Lba, uint64_t lowLba) {
    const uint64_t from = fat1Lba - std::min(fat1Lba - std::min(lowLba, fat1Lba), MAX_RESERVED);
    if (g.type == FatType::Fat32) {
        const std::vector<uint64_t> infos = FsInfoSectors(disk, from, fat1Lba);
        // FSInfo is sector 1 of the file system and its backup sector 7.
        for (uint64_t lba : infos)
            if (lba >= from + 1 && lba - 1 >= lowLba)
                return {lba - 1, "starts at sector " + Grouped(lba - 1) + ": its FSInfo sector follows there"};
    }
    uint64_t best = fat1Lba - 1;
    int bestScore = -1;
    for (uint64_t start = fat1Lba; start-- > from;) {
        const int score = Likelihood(g, start, fat1Lba - start);
        if (score > bestScore) best = start, bestScore = score;
    }
    std::string why = best == 0 ? "the disk's first sector"
                      : best % MIB_SECTORS == 0 ? "a 1 MiB boundary"
                      : best % TRACK_SECTORS == 0 ? "a track boundary"
                                                   : "the sector before the FAT";
    return {best, "starts at sector " + Grouped(best) + " (" + why + ", " + Grouped(fat1Lba - best) +
                      " reserved sectors): no boot sector or FSInfo sector says where"};
}

}  // namespace host
