// A boot sector made from a geometry states that geometry when read back, and a sector
// that is not a FAT boot sector states none.
#include <gtest/gtest.h>

#include "host/filesystem/find/boot_sector.h"

namespace {

// Each test starts from geometries written out by hand. One makes a sector from each geometry and
// parses it back, comparing field by field. The other spoils a good sector one field at a time and
// expects the parser to return nothing. The media byte is left at the default of the geometry
// type.
host::FatGeometry Geometry(host::FatType type, uint64_t start, uint64_t sectors, uint32_t reserved, uint32_t fatSectors,
                           uint32_t clusterSectors, uint32_t rootEntries) {
    host::FatGeometry g;
    g.type = type;
    g.start = start;
    g.sectors = sectors;
    g.reservedSectors = reserved;
    g.fatSectors = fatSectors;
    g.sectorsPerCluster = clusterSectors;
    g.rootEntries = rootEntries;
    if (type == host::FatType::Fat32) g.rootCluster = 2, g.fsInfoSector = 1, g.backupBootSector = 6;
    return g;
}

TEST(BootSector, MadeFromAGeometryStatesItWhenRead) {
    using host::FatType;
    const host::FatGeometry cases[] = {
        Geometry(FatType::Fat12, 63, 8192, 1, 6, 4, 224),
        Geometry(FatType::Fat16, 2048, 65536, 4, 64, 4, 512),          // a 16-bit sector count
        Geometry(FatType::Fat16, 63, 409185, 1, 200, 8, 512),          // a 32-bit one
        Geometry(FatType::Fat32, 206848, 202752, 32, 1560, 1, 0),
        Geometry(FatType::Fat32, 0, 270336, 32, 520, 4, 0),             // FAT32 below 65,525 clusters
    };
    for (const host::FatGeometry& g : cases) {
        const host::SectorBytes bytes = host::BuildBootSector(g);
        EXPECT_EQ(bytes[510], 0x55);
        EXPECT_EQ(bytes[511], 0xAA);
        const std::optional<host::FatGeometry> read = host::ParseBootSector(bytes.data(), g.start);
        ASSERT_TRUE(read) << g.start;
        EXPECT_EQ(read->type, g.type) << g.start;
        EXPECT_EQ(read->sectors, g.sectors) << g.start;
        EXPECT_EQ(read->reservedSectors, g.reservedSectors) << g.start;
        EXPECT_EQ(read->fatSectors, g.fatSectors) << g.start;
        EXPECT_EQ(read->sectorsPerCluster, g.sectorsPerCluster) << g.start;
        EXPECT_EQ(read->rootEntries, g.rootEntries) << g.start;
        EXPECT_EQ(read->rootCluster, g.rootCluster) << g.start;
        EXPECT_EQ(read->backupBootSector, g.backupBootSector) << g.start;
        EXPECT_EQ(read->media, g.media) << g.start;
        EXPECT_EQ(bytes[28] | bytes[29] << 8 | bytes[30] << 16 | bytes[31] << 24, static_cast<int>(g.start));  // hidden
    }
}

TEST(BootSector, WhatIsNotOneStatesNothing) {
    const host::SectorBytes good = host::BuildBootSector(Geometry(host::FatType::Fat16, 63, 65536, 1, 64, 4, 512));
    const struct {
        const char* what;
        size_t at;
        uint8_t value;
    } faults[] = {
        {"no signature", 511, 0x00},
        {"1,024-byte sectors", 12, 0x04},
        {"three sectors a cluster", 13, 3},
        {"no reserved sector", 14, 0},
        {"no FAT", 16, 0},
        {"no media byte", 21, 0x12},
        {"no size", 19, 0},
    };
    for (const auto& f : faults) {
        host::SectorBytes bytes = good;
        bytes[f.at] = f.value;
        if (f.at == 19) bytes[20] = 0, bytes[32] = bytes[33] = bytes[34] = bytes[35] = 0;
        EXPECT_FALSE(host::ParseBootSector(bytes.data(), 63)) << f.what;
    }
}

// The layout and the cluster count must name the same type: a 16-bit FAT size with the
// clusters of a FAT32, or a FAT32 layout with a root folder of fixed entries, is none.
TEST(BootSector, ALayoutAtOddsWithItsClusterCountStatesNothing) {
    host::SectorBytes fat16 = host::BuildBootSector(Geometry(host::FatType::Fat16, 63, 65536, 1, 64, 4, 512));
    fat16[19] = fat16[20] = 0;
    const uint32_t total = 4000000;  // about a million clusters of four sectors
    for (int i = 0; i < 4; ++i) fat16[32 + i] = static_cast<uint8_t>(total >> (8 * i));
    EXPECT_FALSE(host::ParseBootSector(fat16.data(), 63));

    host::SectorBytes fat32 = host::BuildBootSector(Geometry(host::FatType::Fat32, 2048, 1048576, 32, 1024, 8, 0));
    ASSERT_TRUE(host::ParseBootSector(fat32.data(), 2048));
    fat32[17] = 0x00, fat32[18] = 0x02;  // 512 root entries
    EXPECT_FALSE(host::ParseBootSector(fat32.data(), 2048));
}

}  // namespace
