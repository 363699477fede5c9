// The layouts the geometry trials write as DOS FORMAT and Windows' format would, checked
// against oracles the test did not write: the standard floppy formats' published values,
// fsck.fat reading the written file system as sound, and mtools filling it and reading it back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dos_format_layout.h"
#include "fat_disks.h"
#include "program_run.h"

namespace {

using dos_format_layout::Layout;
using dos_format_layout::LayoutFor;
using dos_format_layout::Style;

struct Published {
    uint64_t sectors;
    uint32_t sectorsPerCluster, rootEntries, fatSectors;
    uint8_t media;
};

// Every DOS since 3.3 formats the standard floppies so.
TEST(DosFormatLayout, FloppiesTakeTheirStandardFormats) {
    const Published floppies[] = {
        {720, 2, 112, 2, 0xFD}, {1440, 2, 112, 3, 0xF9}, {2400, 1, 224, 7, 0xF9}, {2880, 1, 224, 9, 0xF0}, {5760, 2, 240, 9, 0xF0}};
    for (const Published& f : floppies)
        for (Style style : {Style::DosFormat, Style::Windows}) {
            SCOPED_TRACE(std::to_string(f.sectors) + " sectors");
            const auto l = LayoutFor(style, 12, f.sectors);
            ASSERT_TRUE(l);
            EXPECT_EQ(l->sectorsPerCluster, f.sectorsPerCluster);
            EXPECT_EQ(l->rootEntries, f.rootEntries);
            EXPECT_EQ(l->fatSectors, f.fatSectors);
            EXPECT_EQ(l->media, f.media);
            EXPECT_EQ(l->reserved, 1u);
        }
}

struct Sized {
    const char* name;
    Style style;
    int fatBits;
    uint64_t sectors;
    uint32_t sectorsPerCluster;  // 0: the style does not make that type at that size
};

// The cluster size follows the style's table by disk size; a size outside the table's
// range for a type is refused rather than made with a cluster count of another type.
TEST(DosFormatLayout, ClusterSizesFollowTheTablesBySize) {
    const Sized cases[] = {
        {"DOS FAT12 hard disk, 10 MiB", Style::DosFormat, 12, 20480, 8},
        {"Windows FAT12, 4 MiB", Style::Windows, 12, 8192, 4},
        {"Windows makes no FAT12 above 8,400 sectors", Style::Windows, 12, 20480, 0},
        {"Windows FAT16, 10 MiB", Style::Windows, 16, 20480, 2},
        {"DOS makes no FAT16 below 16 MiB", Style::DosFormat, 16, 20480, 0},
        {"FAT16, 100 MiB", Style::DosFormat, 16, 204800, 4},
        {"FAT16, 200 MiB", Style::Windows, 16, 409600, 8},
        {"FAT16, 1 GiB", Style::Windows, 16, 2097152, 32},
        {"FAT16, 2 GiB less a little", Style::DosFormat, 16, 4190000, 64},
        {"FAT32, 200 MiB", Style::Windows, 32, 409600, 1},
        {"FAT32, 1 GiB", Style::DosFormat, 32, 2097152, 8},
        {"FAT32, 12 GiB", Style::Windows, 32, 25165824, 16},
        {"FAT32, 32 GiB", Style::Windows, 32, 67108864, 32},
        {"no FAT32 below 66,601 sectors", Style::Windows, 32, 60000, 0},
    };
    for (const Sized& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = LayoutFor(c.style, c.fatBits, c.sectors);
        EXPECT_EQ(l ? l->sectorsPerCluster : 0u, c.sectorsPerCluster);
        if (!l) continue;
        EXPECT_EQ(l->reserved, c.fatBits == 32 ? 32u : 1u);
        EXPECT_EQ(l->rootEntries, c.fatBits == 32 ? 0u : 512u);
        // The FAT holds every cluster; the formula may give it a little more.
        const uint64_t clusters = dos_format_layout::ClusterCount(*l, c.sectors);
        const uint64_t need = ((clusters + 2) * uint64_t(c.fatBits) / 8 + 511) / 512;
        EXPECT_GE(l->fatSectors, need);
        EXPECT_LE(l->fatSectors, need + need / 64 + 2);
    }
}

// What is written is a sound file system to fsck.fat, and mtools fills it and reads back.
TEST(DosFormatLayout, WrittenFileSystemsAreSoundToFsckAndMtools) {
    if (!fat_disks::HaveTools() || std::system("command -v fsck.fat >/dev/null") != 0) GTEST_SKIP() << "dosfstools or mtools missing";
    const Sized cases[] = {
        {"1.44 MB floppy", Style::Windows, 12, 2880, 1},
        {"DOS FAT12 at sector 63", Style::DosFormat, 12, 20000, 8},
        {"FAT16 at sector 63", Style::DosFormat, 16, 100000, 4},
        {"FAT32 at sector 63", Style::Windows, 32, 140000, 1},
    };
    program_run::Folder folder;
    const std::string image = folder / "disk.img", file = folder / "DATA.BIN";
    ASSERT_EQ(std::system(("head -c 70000 /dev/urandom > '" + file + "'").c_str()), 0);
    for (const Sized& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t start = c.sectors == 2880 ? 0 : 63;
        const auto l = LayoutFor(c.style, c.fatBits, c.sectors);
        ASSERT_TRUE(l);
        ASSERT_EQ(std::system(("rm -f '" + image + "' && truncate -s " + std::to_string((start + c.sectors) * 512) + " '" + image + "'").c_str()), 0);
        ASSERT_TRUE(dos_format_layout::WriteLayout(image, start, c.sectors, *l));
        const std::string at = "-i '" + image + "@@" + std::to_string(start * 512) + "'";
        const std::string fill = "export MTOOLS_SKIP_CHECK=1; mmd " + at + " ::/SUB && mcopy " + at + " '" + file + "' ::/SUB/ && mcopy -n " + at +
                                 " ::/SUB/DATA.BIN '" + folder / "back.bin" + "' && cmp -s '" + file + "' '" + folder / "back.bin" + "'";
        EXPECT_EQ(std::system(fill.c_str()), 0) << fill;
        const std::string part = folder / "part.img";
        const std::string fsck = "dd if='" + image + "' of='" + part + "' bs=512 skip=" + std::to_string(start) +
                                 " status=none && fsck.fat -n '" + part + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(fsck.c_str()), 0) << fsck;
        EXPECT_EQ(fat_disks::ReadStatedFat(image, start).clusterSectors, l->sectorsPerCluster);
    }
}

}  // namespace
