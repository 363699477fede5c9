/*
 * Reads a FAT boot sector into a geometry through the shared field offsets, and builds a fresh one
 * by passing default names to the fuller writer. A parsed geometry comes back only when its fields
 * agree with each other.
 */
#include "host/filesystem/find/boot_sector.h"

#include <cstring>

#include "host/bytes/little_endian.h"
#include "host/filesystem/find/boot_sector_fields.h"
#include "host/filesystem/find/boot_sector_writer.h"

namespace host {

namespace {

namespace field = boot_field;

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::optional<FatGeometry> ParseBootSector(const uint8_t* s, uint64_t start) {
    // The sector size is checked first, as sector counts here mean 512-byte sectors.
    if (!HasBootSignature(s) || Get16(s + field::SECTOR_SIZE) != 512) return std::nullopt;
    FatGeometry g;
    g.start = start;
    g.sectorsPerCluster = s[field::SECTORS_PER_CLUSTER];
    g.reservedSectors = Get16(s + field::RESERVED_SECTORS);
    g.fatCount = s[field::FAT_COUNT];
    g.rootEntries = Get16(s + field::ROOT_ENTRIES);
    g.sectors = field::TotalSectors(s);
    g.media = s[field::MEDIA];
    const bool fat32Layout = field::Fat32Layout(s);
    g.fatSectors = field::FatSectors(s);
    if (!PowerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128 || g.reservedSectors == 0 || g.fatCount == 0 ||
        g.fatCount > 4 || g.fatSectors == 0 || g.sectors == 0 || g.media < 0xF0)
        return std::nullopt;
    // Leaves at least one sector for data before the cluster count is used to pick the type.
    if (g.DataLba() - start >= g.sectors) return std::nullopt;
    // A FAT32 layout says so by its zero 16-bit FAT size (mkfs.fat makes FAT32 with fewer
    // clusters than the count rule asks); FAT12 and FAT16 are told apart by the count.
    g.type = fat32Layout ? FatType::Fat32 : TypeOfClusterCount(g.ClusterCount());
    // A FAT32 layout must have no fixed root directory, and a 16-bit layout must not count 65525
    // clusters or more.
    if (fat32Layout ? g.rootEntries != 0 : g.type == FatType::Fat32) return std::nullopt;
    // On FAT12 and FAT16 these offsets lie within the volume label, 2Bh to 35h.
    if (g.type == FatType::Fat32) {
        g.rootCluster = Get32(s + field::ROOT_CLUSTER);
        g.fsInfoSector = Get16(s + field::FSINFO_SECTOR);
        g.backupBootSector = Get16(s + field::BACKUP_BOOT_SECTOR);
    }
    return g;
}

SectorBytes BuildBootSector(const FatGeometry& g, uint16_t sectorsPerTrack, uint16_t heads) {
    BootSectorContext context;
    context.sectorsPerTrack = sectorsPerTrack;
    context.heads = heads;
    std::memcpy(context.label.data(), "NO NAME    ", context.label.size());
    // Calls the overload that takes a context; the null base makes it start from a fresh sector.
    return BuildBootSector(g, context, nullptr);
}

}  // namespace host
