#include "host/filesystem/find/boot_sector.h"

#include <cstring>

#include "host/bytes/little_endian.h"
#include "host/filesystem/find/boot_sector_writer.h"

namespace host {

namespace {

constexpr uint16_t SIGNATURE = 0xAA55;

bool PowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::optional<FatGeometry> ParseBootSector(const uint8_t* s, uint64_t start) {
    if (Get16(s + 510) != SIGNATURE || Get16(s + 11) != 512) return std::nullopt;
    FatGeometry g;
    g.start = start;
    g.sectorsPerCluster = s[13];
    g.reservedSectors = Get16(s + 14);
    g.fatCount = s[16];
    g.rootEntries = Get16(s + 17);
    g.sectors = Get16(s + 19) != 0 ? Get16(s + 19) : Get32(s + 32);
    g.media = s[21];
    const bool fat32Layout = Get16(s + 22) == 0;
    g.fatSectors = fat32Layout ? Get32(s + 36) : Get16(s + 22);
    if (!PowerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128 || g.reservedSectors == 0 || g.fatCount == 0 ||
        g.fatCount > 4 || g.fatSectors == 0 || g.sectors == 0 || g.media < 0xF0)
        return std::nullopt;
    if (g.DataLba() - start >= g.sectors) return std::nullopt;
    // A FAT32 layout says so by its zero 16-bit FAT size (mkfs.fat makes FAT32 with fewer
    // clusters than the count rule asks); FAT12 and FAT16 are told apart by the count.
    g.type = fat32Layout ? FatType::Fat32 : TypeOfClusterCount(g.ClusterCount());
    if (fat32Layout ? g.rootEntries != 0 : g.type == FatType::Fat32) return std::nullopt;
    if (g.type == FatType::Fat32) {
        g.rootCluster = Get32(s + 44);
        g.fsInfoSector = Get16(s + 48);
        g.backupBootSector = Get16(s + 50);
    }
    return g;
}

SectorBytes BuildBootSector(const FatGeometry& g, uint16_t sectorsPerTrack, uint16_t heads) {
    BootSectorContext context;
    context.sectorsPerTrack = sectorsPerTrack;
    context.heads = heads;
    std::memcpy(context.label.data(), "NO NAME    ", context.label.size());
    return BuildBootSector(g, context, nullptr);
}

}  // namespace host
