#include "host/filesystem/find/start_inference.h"

#include <algorithm>
#include <vector>

#include "host/filesystem/find/boot_sector_writer.h"
#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/number_text.h"
#include "host/filesystem/find/surviving_layout.h"

namespace host {

namespace {

constexpr uint64_t MAX_RESERVED = 4096;   // the reserved sectors sought before a FAT
constexpr uint64_t MIB_SECTORS = 2048;    // partitions aligned to 1 MiB
constexpr uint64_t TRACK_SECTORS = 63;    // the DOS layout: partitions on a track boundary
constexpr uint64_t USUAL_RESERVED = 64;   // what DOS, Windows 9x and mkfs.fat reserve at most
constexpr uint64_t BACKUP_FS_INFO = 7;    // FAT32's backup FSInfo follows its backup boot sector
constexpr size_t PARTITION_TABLE = 446, PARTITION_ENTRY_BYTES = 16;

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

std::string StartText(uint64_t start) {
    return start == 0 ? "the disk's first sector"
           : start % MIB_SECTORS == 0 ? "a 1 MiB boundary"
           : start % TRACK_SECTORS == 0 ? "a track boundary"
                                         : "the sector before the FAT";
}

// FSInfo is sector 1 of the file system and its backup sector 7: both found 6 apart say
// which is which; one alone is either, the likelier start of the two taken.
std::optional<StartChoice> FsInfoStart(DiskLayer& disk, const FatGeometry& g, uint64_t fat1Lba, uint64_t from, uint64_t lowLba) {
    const std::vector<uint64_t> infos = FsInfoSectors(disk, from, fat1Lba);
    for (uint64_t lba : infos)
        if (lba >= lowLba + 1 && std::find(infos.begin(), infos.end(), lba + BACKUP_FS_INFO - 1) != infos.end())
            return StartChoice{lba - 1, "starts at sector " + Grouped(lba - 1) + ": its FSInfo sector and the backup follow there"};
    std::optional<StartChoice> best;
    int bestScore = -1;
    for (uint64_t lba : infos)
        for (uint64_t place : {uint64_t{1}, BACKUP_FS_INFO}) {
            if (lba < lowLba + place || lba - place < from) continue;
            const uint64_t start = lba - place;
            const int score = Likelihood(g, start, fat1Lba - start);
            if (score <= bestScore) continue;
            bestScore = score;
            best = StartChoice{start, "starts at sector " + Grouped(start) + ": an FSInfo sector at sector " + Grouped(lba) +
                                          (place == 1 ? " (its own, not the backup: " : " (the backup, not its own: ") +
                                          StartText(start) + ")"};
        }
    return best;
}

}  // namespace

std::optional<PartitionEntry> PartitionHolding(DiskLayer& disk, uint64_t fat1Lba, uint32_t fatSectors, uint64_t lowLba) {
    const auto holds = [&](uint64_t start, uint64_t size) {
        if (size == 0 || start < lowLba || start == 0 || start >= fat1Lba || fat1Lba - start > MAX_RESERVED) return false;
        return start + size >= fat1Lba + 2 * uint64_t{fatSectors} && start + size <= disk.SectorCount();
    };
    SectorBytes mbr{};
    if (disk.SectorCount() == 0 || !disk.Read(0, 1, mbr.data()) || !HasBootSignature(mbr)) return std::nullopt;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t* e = mbr.data() + PARTITION_TABLE + i * PARTITION_ENTRY_BYTES;
        const uint64_t start = Get32(e + 8), size = Get32(e + 12);
        // A GPT's protective entry spans the whole disk: the GPT's own entries say where partitions lie.
        if (e[4] != 0 && e[4] != PROTECTIVE_TYPE && !IsExtendedType(e[4]) && holds(start, size))
            return PartitionEntry{start, start + size};
    }
    // A logical drive of an EBR chain that holds together, or an entry of either GPT half.
    for (const SurvivingEntry& e : ReadSurvivingLayout(disk, {}).entries)
        if (e.source != EntrySource::Mbr && holds(e.start, e.sectors)) return PartitionEntry{e.start, e.End()};
    return std::nullopt;
}

StartChoice InferStart(DiskLayer& disk, const FatGeometry& g, uint64_t fat1Lba, uint64_t lowLba) {
    const uint64_t from = fat1Lba - std::min(fat1Lba - std::min(lowLba, fat1Lba), MAX_RESERVED);
    if (const std::optional<PartitionEntry> entry = PartitionHolding(disk, fat1Lba, g.fatSectors, lowLba))
        return {entry->start, "starts at sector " + Grouped(entry->start) + ": the partition table's entry for it says so"};
    if (g.type == FatType::Fat32)
        if (std::optional<StartChoice> info = FsInfoStart(disk, g, fat1Lba, from, lowLba)) return *info;
    uint64_t best = fat1Lba - 1;
    int bestScore = -1;
    for (uint64_t start = fat1Lba; start-- > from;) {
        const int score = Likelihood(g, start, fat1Lba - start);
        if (score > bestScore) best = start, bestScore = score;
    }
    return {best, "starts at sector " + Grouped(best) + " (" + StartText(best) + ", " + Grouped(fat1Lba - best) +
                      " reserved sectors): no boot sector, partition table entry or FSInfo sector says where"};
}

}  // namespace host
