#include "host/filesystem/find/start_inference.h"

#include <algorithm>
#include <vector>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/boot_sector_fields.h"
#include "host/filesystem/find/boot_sector_writer.h"
#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/surviving_layout.h"

namespace host {

namespace {

constexpr uint64_t MAX_RESERVED = 4096;   // the reserved sectors sought before a FAT
constexpr uint64_t USUAL_RESERVED = 64;   // what DOS, Windows 9x and mkfs.fat reserve at most
constexpr uint64_t BACKUP_FS_INFO = 7;    // FAT32's backup FSInfo follows its backup boot sector
constexpr uint64_t BACKUP_BOOT = 6;       // FAT32's backup boot sector
constexpr size_t MAX_START_CANDIDATES = 4;
constexpr size_t PARTITION_TABLE = 446, PARTITION_ENTRY_BYTES = 16;

// The sectors before a FAT where its file system may start: [from, fat1Lba), read once.
struct Window {
    uint64_t from = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* Sector(uint64_t lba) const { return bytes.data() + (lba - from) * SECTOR_BYTES; }
    uint64_t End() const { return from + bytes.size() / SECTOR_BYTES; }
};

Window ReadWindow(DiskLayer& disk, uint64_t from, uint64_t to) {
    Window w{from, std::vector<uint8_t>(static_cast<size_t>(to - from) * SECTOR_BYTES)};
    if (to <= from || !disk.Read(from, static_cast<uint32_t>(to - from), w.bytes.data())) w.bytes.clear();
    return w;
}

// What is left of a boot sector whose fields are gone: the jump that opens it, a printable
// formatter's name after it and the signature that closes it (an MBR opens with code). One
// whose fields still hold a file system is another's (an older one's), not this one's.
bool BootSectorRemnant(const uint8_t* s) {
    const uint8_t* name = s + boot_field::OEM_NAME;
    return boot_field::OpensWithJump(s) && HasBootSignature(s) &&
           std::all_of(name, name + boot_field::OEM_NAME_BYTES, [](uint8_t b) { return b >= 0x20 && b < 0x7F; }) &&
           !ParseBootSector(s, 0);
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

// A start a partitioning tool or a formatter's reserved count makes (not the data area's
// alignment alone), with no more reserved sectors than formatters make.
bool OnABoundary(const FatGeometry& g, uint64_t start, uint64_t reserved) {
    const bool boundary = start == 0 || start % MIB_SECTORS == 0 || start % TRACK_SECTORS == 0;
    return (boundary && reserved <= USUAL_RESERVED) || reserved == (g.type == FatType::Fat32 ? 32u : 1u);
}

// The starts of `starts` by likelihood, best first (of equals, the later), at most a few.
std::vector<uint64_t> Likeliest(const FatGeometry& g, uint64_t fat1Lba, std::vector<uint64_t> starts) {
    std::stable_sort(starts.begin(), starts.end(), [&](uint64_t a, uint64_t b) {
        const int sa = Likelihood(g, a, fat1Lba - a), sb = Likelihood(g, b, fat1Lba - b);
        return sa != sb ? sa > sb : a > b;
    });
    if (starts.size() > MAX_START_CANDIDATES) starts.resize(MAX_START_CANDIDATES);
    return starts;
}

StartChoice Pinned(uint64_t start, StartReason why, uint64_t fsInfoLba = 0) { return {start, true, {}, why, fsInfoLba, 0}; }

StartChoice OneOf(const FatGeometry& g, uint64_t fat1Lba, std::vector<uint64_t> starts, StartReason why) {
    starts = Likeliest(g, fat1Lba, std::move(starts));
    const uint64_t start = starts.front();
    return {start, false, std::move(starts), why, 0, fat1Lba - start};
}

// FSInfo is sector 1 of the file system and its backup sector 7: both found 6 apart say
// which is which; one alone is either, unless one of the two places lies outside the window.
std::optional<StartChoice> FsInfoStart(const Window& w, const FatGeometry& g, uint64_t fat1Lba, uint64_t lowLba) {
    std::vector<uint64_t> infos;
    for (uint64_t lba = w.from; lba < w.End(); ++lba)
        if (IsFsInfo(w.Sector(lba))) infos.push_back(lba);
    for (uint64_t lba : infos)
        if (lba >= lowLba + 1 && std::find(infos.begin(), infos.end(), lba + BACKUP_FS_INFO - 1) != infos.end())
            return Pinned(lba - 1, StartReason::FsInfoAndBackup);
    std::vector<uint64_t> starts;
    uint64_t named = 0;
    for (uint64_t lba : infos)
        for (uint64_t place : {uint64_t{1}, BACKUP_FS_INFO})
            if (lba >= lowLba + place && lba - place >= w.from) starts.push_back(lba - place), named = lba;
    if (starts.empty()) return std::nullopt;
    if (starts.size() == 1)
        return Pinned(starts[0], named - starts[0] == 1 ? StartReason::FsInfoOwn : StartReason::FsInfoBackup, named);
    return OneOf(g, fat1Lba, starts, StartReason::FsInfoEither);
}

// A boot sector whose fields are gone: FAT32's primary and its backup 6 apart say which is
// which; a FAT32's one alone is either.
std::optional<StartChoice> RemnantStart(const Window& w, const FatGeometry& g, uint64_t fat1Lba) {
    std::vector<uint64_t> remnants;
    for (uint64_t lba = w.from; lba < w.End(); ++lba)
        if (BootSectorRemnant(w.Sector(lba))) remnants.push_back(lba);
    if (remnants.empty()) return std::nullopt;
    if (g.type != FatType::Fat32) return Pinned(remnants.back(), StartReason::Remnant);
    for (uint64_t lba : remnants)
        if (std::find(remnants.begin(), remnants.end(), lba + BACKUP_BOOT) != remnants.end())
            return Pinned(lba, StartReason::RemnantAndBackup);
    const uint64_t last = remnants.back();
    if (last < w.from + BACKUP_BOOT) return Pinned(last, StartReason::RemnantNoRoomForBackup);
    return OneOf(g, fat1Lba, {last, last - BACKUP_BOOT}, StartReason::RemnantEither);
}

// The run of fdisk's filler that opens the file system, with at most blank reserved
// sectors after it up to the FAT; a run that reaches the window's start says nothing.
std::optional<StartChoice> FillerStart(const Window& w) {
    uint64_t lba = w.End();
    while (lba > w.from && SectorFilledWith(w.Sector(lba - 1), 0)) --lba;
    const uint64_t blankFrom = lba;
    while (lba > w.from && SectorFilledWith(w.Sector(lba - 1), FDISK_FILLER)) --lba;
    if (lba == blankFrom || lba == w.from) return std::nullopt;
    return Pinned(lba, StartReason::Filler);
}

}  // namespace

std::optional<PartitionEntry> PartitionHolding(DiskLayer& disk, uint64_t fat1Lba, uint32_t fatSectors, uint64_t lowLba) {
    const auto holds = [&](uint64_t start, uint64_t size) {
        if (size == 0 || start < lowLba || start == 0 || start >= fat1Lba || fat1Lba - start > MAX_RESERVED) return false;
        return start + size >= fat1Lba + 2 * uint64_t{fatSectors} && start + size <= disk.SectorCount();
    };
    SectorBytes mbr{};
    if (disk.SectorCount() == 0 || !disk.Read(0, 1, mbr.data())) return std::nullopt;
    for (size_t i = 0; i < 4 && HasBootSignature(mbr); ++i) {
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
        return Pinned(entry->start, StartReason::PartitionEntry);
    if (from + 1 >= fat1Lba)
        return Pinned(fat1Lba - 1, from == 0 ? StartReason::DiskFirstSector : StartReason::OnlySectorBetween);
    const Window window = ReadWindow(disk, from, fat1Lba);
    if (!window.bytes.empty()) {
        if (g.type == FatType::Fat32)
            if (std::optional<StartChoice> info = FsInfoStart(window, g, fat1Lba, lowLba)) return *info;
        if (std::optional<StartChoice> remnant = RemnantStart(window, g, fat1Lba)) return *remnant;
        if (std::optional<StartChoice> filler = FillerStart(window)) return *filler;
    }
    std::vector<uint64_t> starts;
    uint64_t best = fat1Lba - 1;
    int bestScore = -1;
    for (uint64_t start = fat1Lba; start-- > from;) {
        const int score = Likelihood(g, start, fat1Lba - start);
        if (score > bestScore) best = start, bestScore = score;
        if (OnABoundary(g, start, fat1Lba - start)) starts.push_back(start);
    }
    if (std::find(starts.begin(), starts.end(), best) == starts.end()) starts.push_back(best);
    return OneOf(g, fat1Lba, starts, StartReason::NothingSays);
}

}  // namespace host
