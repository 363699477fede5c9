#include "host/filesystem/rebuild/file_system_rebuild.h"

#include <cstring>
#include <optional>

#include "host/filesystem/find/folder_entries.h"
#include "host/storage/zlib_crc.h"

namespace host {

namespace {

std::optional<SectorBytes> ReadSector(DiskLayer& disk, uint64_t lba) {
    SectorBytes s{};
    if (!disk.Read(lba, 1, s.data())) return std::nullopt;
    return s;
}

// Adds the write of `bytes` at `lba` unless the sector already holds them.
void WriteIfChanged(std::vector<SectorWrite>& writes, DiskLayer& disk, uint64_t lba, const SectorBytes& bytes,
                    WritePart why, int index) {
    const std::optional<SectorBytes> now = ReadSector(disk, lba);
    if (!now || *now != bytes) writes.push_back({lba, bytes, why, index, 0});
}

// Every copy's sector `i` of the merged FAT where it differs. A sector that no copy could
// be read at holds nothing the disk said: it is written to no copy, so that an unreadable
// sector is never written from (and never reads as data afterwards).
void FatCopyWrites(std::vector<SectorWrite>& writes, const FatGeometry& g, const std::vector<uint8_t>& mergedFat,
                   int index, DiskLayer& disk) {
    std::vector<std::vector<SectorWrite>> byCopy(g.fatCount);
    for (uint32_t i = 0; i < g.fatSectors; ++i) {
        SectorBytes s{};
        std::memcpy(s.data(), &mergedFat[size_t{i} * 512], 512);
        std::vector<std::optional<SectorBytes>> now(g.fatCount);
        bool anyRead = false;
        for (uint32_t copy = 0; copy < g.fatCount; ++copy) {
            now[copy] = ReadSector(disk, g.FatLba(copy) + i);
            anyRead = anyRead || now[copy].has_value();
        }
        if (!anyRead) continue;
        for (uint32_t copy = 0; copy < g.fatCount; ++copy)
            if (!now[copy] || *now[copy] != s)
                byCopy[copy].push_back({g.FatLba(copy) + i, s, WritePart::FatCopy, index, copy + 1});
    }
    for (const std::vector<SectorWrite>& copy : byCopy) writes.insert(writes.end(), copy.begin(), copy.end());
}

// A serial for a boot sector that has lost its own: the same for the same file system,
// so a dry run and the rebuild agree.
uint32_t DerivedSerial(const FatGeometry& g) {
    uint8_t bytes[16];
    Put64(bytes, g.start);
    Put64(bytes + 8, g.sectors);
    return ZlibCrc32(bytes, sizeof bytes);
}

// The boot sector to write: the present one where it still gives the geometry, else one
// built over the best surviving boot sector (the primary, or FAT32's backup).
SectorBytes WantedBootSector(const FatGeometry& g, const ChsGeometry& chs, DiskLayer& disk) {
    const std::optional<SectorBytes> primary = ReadSector(disk, g.start);
    if (primary && DescribesGeometry(*primary, g)) return *primary;
    std::optional<SectorBytes> backup;
    if (g.type == FatType::Fat32 && g.backupBootSector != 0) backup = ReadSector(disk, g.start + g.backupBootSector);
    BootSectorContext context{chs.heads, chs.sectorsPerTrack, DerivedSerial(g), RootFolderLabel(g, disk)};
    for (const std::optional<SectorBytes>& candidate : {primary, backup})
        if (candidate && BootSectorNames(*candidate, context.volumeSerial, context.label))
            return BuildBootSector(g, context, &*candidate);
    return BuildBootSector(g, context, primary ? &*primary : nullptr);
}

// FSInfo at `offset` in the reserved sectors: rewritten with its counts unknown once
// anything else of the file system changes, or when it is no FSInfo sector.
void FsInfoWrite(std::vector<SectorWrite>& writes, const FatGeometry& g, uint32_t offset, bool changed,
                 WritePart why, int index, DiskLayer& disk) {
    if (offset == 0 || offset >= g.reservedSectors) return;
    const std::optional<SectorBytes> now = ReadSector(disk, g.start + offset);
    if (now && IsFsInfo(*now) && !changed) return;
    WriteIfChanged(writes, disk, g.start + offset, BuildFsInfo(now ? &*now : nullptr), why, index);
}

bool InReserved(const FatGeometry& g, uint32_t offset) { return offset != 0 && offset < g.reservedSectors; }

}  // namespace

namespace {

// The first cluster of the subfolder `name` (8.3, blank-padded) among the entries of the
// `count` sectors from `first`; 0 when there is none.
uint32_t SubfolderCluster(DiskLayer& disk, uint64_t first, uint32_t count, const char* name, bool fat32) {
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<SectorBytes> s = ReadSector(disk, first + i);
        if (!s) return 0;
        for (size_t at = 0; at < SECTOR_BYTES; at += FOLDER_ENTRY_BYTES) {
            const uint8_t* e = &(*s)[at];
            const FolderEntry entry = ParseFolderEntry(e, fat32);
            if (entry.kind == EntryKind::End) return 0;
            if (entry.kind == EntryKind::Folder && std::memcmp(e, name, 11) == 0) return entry.firstCluster;
        }
    }
    return 0;
}

}  // namespace

bool HoldsEfiBoot(const FatGeometry& g, DiskLayer& disk) {
    const bool fat32 = g.type == FatType::Fat32;
    const uint32_t efi = fat32 ? SubfolderCluster(disk, g.ClusterLba(g.rootCluster), g.sectorsPerCluster, "EFI        ", true)
                               : SubfolderCluster(disk, g.RootLba(), g.RootSectors(), "EFI        ", false);
    if (efi < 2 || efi - 2 >= g.ClusterCount()) return false;
    return SubfolderCluster(disk, g.ClusterLba(efi), g.sectorsPerCluster, "BOOT       ", fat32) >= 2;
}

std::array<uint8_t, 11> RootFolderLabel(const FatGeometry& g, DiskLayer& disk) {
    std::array<uint8_t, 11> label;
    std::memcpy(label.data(), "NO NAME    ", label.size());
    const bool fat32 = g.type == FatType::Fat32;
    const uint64_t first = fat32 ? g.ClusterLba(g.rootCluster) : g.RootLba();
    const uint32_t count = fat32 ? g.sectorsPerCluster : g.RootSectors();
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<SectorBytes> s = ReadSector(disk, first + i);
        if (!s) return label;
        for (size_t at = 0; at < 512; at += FOLDER_ENTRY_BYTES) {
            const uint8_t* e = &(*s)[at];
            if (e[0] == 0) return label;
            if (e[0] == DELETED_ENTRY || !IsVolumeLabel(e)) continue;
            std::memcpy(label.data(), e, label.size());
            return label;
        }
    }
    return label;
}

std::vector<SectorWrite> FileSystemWrites(const FatGeometry& g, const std::vector<uint8_t>& mergedFat,
                                          const ChsGeometry& chs, int index, DiskLayer& disk) {
    std::vector<SectorWrite> writes;
    FatCopyWrites(writes, g, mergedFat, index, disk);
    const SectorBytes boot = WantedBootSector(g, chs, disk);
    std::vector<SectorWrite> heads;
    WriteIfChanged(heads, disk, g.start, boot, WritePart::BootSector, index);
    if (g.type == FatType::Fat32 && InReserved(g, g.backupBootSector))
        WriteIfChanged(heads, disk, g.start + g.backupBootSector, boot, WritePart::BackupBootSector, index);
    if (g.type == FatType::Fat32) {
        const bool changed = !writes.empty() || !heads.empty();
        FsInfoWrite(writes, g, g.fsInfoSector, changed, WritePart::FsInfo, index, disk);
        if (InReserved(g, g.backupBootSector) && g.backupBootSector + 1u != g.fsInfoSector)
            FsInfoWrite(writes, g, g.backupBootSector + 1u, changed, WritePart::BackupFsInfo, index, disk);
    }
    // The boot sector last: until it is written, nothing points at the half-written rest.
    writes.insert(writes.end(), heads.rbegin(), heads.rend());
    return writes;
}

}  // namespace host
