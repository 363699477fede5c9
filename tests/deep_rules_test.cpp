// Whole runs of the quorvan program's deep scan on disk images, for the rules that keep its
// table to FATs and find the FATs it used to miss: two equal runs of program data get no
// row; a copy 1 whose head fdisk filled is found from its copy 2, and REPAIR at that row
// mends it; FAT32 copies longer than the default search window; floppies, media bytes
// other than F8h and disks too small for the default scan's room rule.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "deep_fixture.h"
#include "program_run.h"
#include "test_support.h"

namespace {

using deep_testing::HaveTools;
using deep_testing::HEADING;
using deep_testing::MIB;
using deep_testing::Row;
using deep_testing::ScanPart;
using deep_testing::Shell;
using nlohmann::json;
using program_run::Ended;
using program_run::Folder;
using program_run::Quorvan;
using testing_support::FilledSector;
using testing_support::Sector;
using testing_support::TempImage;

std::string ChsText(const host::BiosGeometry& g) {
    return std::to_string(g.cylinders) + "/" + std::to_string(g.heads) + "/" + std::to_string(g.sectors);
}

// A scan of `image` over `g`, deep or not, with the JSON report in `folder` when given.
Ended Scan(const TempImage& image, const host::BiosGeometry& g, bool deep, const std::string& jsonPath = "") {
    std::vector<std::string> args = {"--disk", image.Path(), "--bios-chs", ChsText(g)};
    if (deep) args.push_back("--deep");
    if (!jsonPath.empty()) args.insert(args.end(), {"--json", jsonPath});
    args.push_back("1");
    return Quorvan(args);
}

json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in).at("quorvan");
}

const json* FatAt(const json& report, uint64_t lba) {
    for (const json& fat : report["fats"])
        if (fat["copy1"]["lba"] == lba) return &fat;
    return nullptr;
}

// Sectors of bytes as a program holds them: a third zero, the rest anything.
Sector ProgramSector(std::mt19937& random) {
    Sector s{};
    for (uint8_t& b : s) b = random() % 3 == 0 ? 0 : static_cast<uint8_t>(random());
    return s;
}

void WriteTwice(const TempImage& image, uint64_t start, const std::vector<Sector>& copy) {
    for (size_t k = 0; k < copy.size(); ++k) {
        image.Write(start + k, copy[k]);
        image.Write(start + copy.size() + k, copy[k]);
    }
}

// Two equal runs of sectors are no FAT unless they look like one. On one disk: a program
// of 4032 sectors stored twice, opening as a FAT does (the field's false row); 1000
// sectors twice whose first eight are a FAT32's and the rest program data; and a FAT16
// of 40 sectors, which keeps its row.
TEST(DeepRules, EqualRunsOfDataAreNoFat) {
    const host::BiosGeometry g{20, 16, 63};
    TempImage image(20160);
    std::mt19937 random(7);
    std::vector<Sector> program(4032), fatHead(1000), fat16(40);
    for (Sector& s : program) s = ProgramSector(random);
    program[0][0] = 0xF8, program[0][1] = 0xFF, program[0][2] = 0xFF;
    for (size_t k = 0; k < fatHead.size(); ++k)
        fatHead[k] = k < 8 ? testing_support::Fat32Sector(static_cast<uint32_t>(k), 1000) : ProgramSector(random);
    for (size_t k = 0; k < fat16.size(); ++k)
        fat16[k] = testing_support::FatSector(static_cast<uint16_t>(k * 256), k == 0);
    WriteTwice(image, 1000, program);
    WriteTwice(image, 9500, fatHead);
    WriteTwice(image, 12000, fat16);
    Folder folder;

    const Ended run = Scan(image, g, true, folder / "report.json");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(ScanPart(run.out), HEADING + Row(g, 12000, 40, 40, 0));
    EXPECT_EQ(run.err, "quorvan: the deep scan left out 2 candidates (sectors that begin as a FAT does: F0h or "
                       "F8h-FFh, then FFh FFh): 2 whose two copies do not look like a FAT\n");
    const json report = ReadJson(folder / "report.json");
    struct Expected {
        uint64_t lba;
        uint32_t size;
        const char* leftOut;
        bool compared;
    };
    const Expected leftOut[] = {{1000, 4032, "invalid_entries", false}, {9500, 1000, "not_fat_shaped", true}};
    for (const Expected& e : leftOut) {
        SCOPED_TRACE(e.lba);
        const json* fat = FatAt(report, e.lba);
        ASSERT_NE(fat, nullptr) << report["fats"].dump();
        EXPECT_EQ((*fat)["printed"], false);
        EXPECT_EQ((*fat)["left_out"], e.leftOut);
        EXPECT_EQ((*fat)["second_found"], true);
        EXPECT_EQ((*fat)["size"], e.size);
        EXPECT_EQ((*fat)["copy2"]["lba"], e.lba + e.size);
        EXPECT_EQ((*fat)["good"], e.compared ? json(e.size) : json(nullptr));
    }
    const json* kept = FatAt(report, 12000);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ((*kept)["printed"], true);
    EXPECT_TRUE((*kept)["left_out"].is_null());
}

struct FilledHead {
    const char* name;
    uint64_t diskSectors;
    uint64_t start;           // of the file system
    std::string mkfsOptions;  // beyond the size
    uint32_t fillFromStart;   // fdisk's filler over this many sectors from the start
    std::string chs;          // the BIOS geometry, "" for the one of the size
    uint32_t endsOpening = 0;  // a sector of both copies that opens with end-of-chain FFF8h FFFFh, as a FAT does
};

host::BiosGeometry GeometryOf(const FilledHead& disk) {
    if (disk.chs.empty()) return host::DefaultBiosGeometry(disk.diskSectors);
    host::BiosGeometry g{};
    std::sscanf(disk.chs.c_str(), "%u/%u/%u", &g.cylinders, &g.heads, &g.sectors);
    return g;
}

void MakeFileSystem(const TempImage& image, uint64_t start, uint64_t sectors, const std::string& options) {
    Shell("mkfs.fat " + options + " --offset=" + std::to_string(start) + " '" + image.Path() + "' " +
          std::to_string(sectors / 2) + " >/dev/null 2>&1");
    Shell("d=$(mktemp -d) && for n in 1 2 3; do head -c $((n * 3000)) /dev/urandom > $d/F$n.BIN; done && "
          "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image.Path() + "@@" + std::to_string(start * 512) +
          "' $d/*.BIN :: && rm -rf $d");
}

std::string Words(const host::BiosGeometry& g, uint64_t lba, uint32_t size) {
    return std::to_string(lba / (g.heads * g.sectors)) + " " + std::to_string(lba / g.sectors % g.heads) + " " +
           std::to_string(lba % g.sectors + 1) + " " + std::to_string(size);
}

// fdisk's filler over the boot sector, the reserved sectors and the head of copy 1 hides
// the FAT's signature: the row comes from its copy 2, looked back from. REPAIR at that row
// writes copy 1's filled sectors, and only those, from their twins; a scan then finds the
// FAT whole.
TEST(DeepRules, CopyOneUnderFdisksFillerIsFoundAndMended) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    const FilledHead disks[] = {
        {"FAT16 superfloppy, three FAT sectors filled", 16 * MIB, 0, "-F 16", 0, ""},
        {"FAT32 at 1 MiB, its first track filled", 64 * MIB, 1 * MIB, "-F 32", 63, ""},
        {"1.44 MB floppy, three FAT sectors filled", 2880, 0, "", 4, "80/2/18"},
        {"FAT16, a sector behind the filler opens F8h FFh FFh FFh", 16 * MIB, 0, "-F 16", 0, "", 5},
    };
    for (const FilledHead& disk : disks) {
        SCOPED_TRACE(disk.name);
        TempImage image(disk.diskSectors);
        MakeFileSystem(image, disk.start, disk.diskSectors - disk.start, disk.mkfsOptions);
        const testing_support::BootSectorFat fat =
            testing_support::FirstFatOf(image.Read(disk.start).data(), disk.start);
        const uint32_t fill = disk.fillFromStart != 0 ? disk.fillFromStart : fat.reserved + 3;
        const uint32_t filled = fill - fat.reserved;  // sectors of copy 1
        ASSERT_LT(filled, fat.size);
        if (disk.endsOpening != 0) {
            Sector s = image.Read(fat.start + disk.endsOpening);
            s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF, s[3] = 0xFF;
            image.Write(fat.start + disk.endsOpening, s);
            image.Write(fat.start + fat.size + disk.endsOpening, s);
        }
        const std::vector<uint8_t> pristine = image.Contents();
        for (uint32_t k = 0; k < fill; ++k) image.Write(disk.start + k, FilledSector(0xF6));
        const std::vector<uint8_t> damaged = image.Contents();
        const host::BiosGeometry g = GeometryOf(disk);

        EXPECT_EQ(ScanPart(Scan(image, g, true).out), HEADING + Row(g, fat.start, fat.size, fat.size - filled, filled));
        Folder folder;
        const Ended repair = Quorvan({"--disk", image.Path(), "--bios-chs", ChsText(g), "--undo", folder / "undo.qvu",
                                      "1", Words(g, fat.start, fat.size), "REPAIR"});
        EXPECT_EQ(repair.code, 0) << repair.err;
        EXPECT_NE(repair.out.find("Sectors repaired:   " + std::to_string(filled) + " \r\n"), std::string::npos)
            << repair.out;
        const std::vector<uint8_t> mended = image.Contents();
        std::set<uint64_t> changed;
        for (uint64_t lba = 0; lba < disk.diskSectors; ++lba)
            if (!std::equal(&mended[lba * 512], &mended[lba * 512] + 512, &damaged[lba * 512])) changed.insert(lba);
        std::set<uint64_t> copy1Head;
        for (uint32_t k = 0; k < filled; ++k) copy1Head.insert(fat.start + k);
        EXPECT_EQ(changed, copy1Head);
        for (uint64_t lba : copy1Head)
            EXPECT_TRUE(std::equal(&mended[lba * 512], &mended[lba * 512] + 512, &pristine[lba * 512])) << lba;

        EXPECT_EQ(ScanPart(Scan(image, g, true).out), HEADING + Row(g, fat.start, fat.size, fat.size, 0));
    }
}

// A FAT32 of 512-byte clusters on 1.2 GiB has copies of more than 17000 sectors, as mkfs.fat
// gives with its own cluster sizes above about 66 GiB: the search goes as far as a FAT32 copy
// can be long.
TEST(DeepRules, FindsFat32CopiesLongerThanTheSearchWindow) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    const uint64_t sectors = 1200 * MIB;
    TempImage image(sectors);
    MakeFileSystem(image, 0, sectors, "-F 32 -s 1");
    const testing_support::BootSectorFat fat = testing_support::FirstFatOf(image.Read(0).data(), 0);
    ASSERT_GT(fat.size, 17000u);
    const host::BiosGeometry g = host::DefaultBiosGeometry(sectors);

    EXPECT_EQ(ScanPart(Scan(image, g, true).out), HEADING + Row(g, fat.start, fat.size, fat.size, 0));
}

struct PaddedCopies {
    const char* name;
    uint64_t diskSectors;
    uint64_t start;           // of the file system; a partition of the rest of the disk when not 0
    std::string mkfsOptions;  // beyond the size
    uint32_t neededAtMost;    // sectors a copy needs for its clusters: the rest is padding
};

// mkfs.fat pads each FAT copy to whole clusters, so that a FAT12 of big clusters has copies
// longer than 4084 clusters need; the deep scan finds them, on sticks, at 1 MiB of an MBR
// disk and at sector 63, with the boot sector wiped. FAT16 and FAT32 copies padded the same
// way keep their rows.
TEST(DeepRules, FindsFatCopiesPaddedToWholeClusters) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    const PaddedCopies disks[] = {
        {"8 MiB FAT12 stick, 16 sectors a cluster", 8 * MIB, 0, "-F 12 -s 16", 3},
        {"8 MiB FAT12 stick, 32 sectors a cluster", 8 * MIB, 0, "-F 12 -s 32", 2},
        {"16 MiB FAT12 stick, 16 sectors a cluster", 16 * MIB, 0, "-F 12 -s 16", 6},
        {"16 MiB FAT12 stick, 32 sectors a cluster", 16 * MIB, 0, "-F 12 -s 32", 3},
        {"FAT12 at 1 MiB of an MBR disk, 16 sectors a cluster", 9 * MIB, 1 * MIB, "-F 12 -s 16", 3},
        {"FAT12 at sector 63, 32 sectors a cluster", 16 * MIB + 63, 63, "-F 12 -s 32", 3},
        {"FAT12 stick of 64 KiB clusters", 32 * MIB, 0, "-F 12 -s 128", 1},
        {"64 MiB FAT16, 32 sectors a cluster", 64 * MIB, 0, "-F 16 -s 32", 16},
    };
    for (const PaddedCopies& disk : disks) {
        SCOPED_TRACE(disk.name);
        TempImage image(disk.diskSectors);
        if (disk.start != 0)
            Shell("printf 'start=" + std::to_string(disk.start) + ", type=1\\n' | sfdisk -q '" + image.Path() +
                  "' >/dev/null");
        MakeFileSystem(image, disk.start, disk.diskSectors - disk.start, disk.mkfsOptions);
        const testing_support::BootSectorFat fat =
            testing_support::FirstFatOf(image.Read(disk.start).data(), disk.start);
        ASSERT_GT(fat.size, disk.neededAtMost) << "a padded copy";
        image.Write(disk.start, FilledSector(0));
        const host::BiosGeometry g = host::DefaultBiosGeometry(disk.diskSectors);

        EXPECT_EQ(ScanPart(Scan(image, g, true).out), HEADING + Row(g, fat.start, fat.size, fat.size, 0));
    }
}

// The padding of a copy is blank: two equal runs of 40 sectors whose first twelve hold
// FAT12 entries and whose rest is mostly blank, with some sectors of program data among the
// blank ones, get no row.
TEST(DeepRules, PaddingWithDataInItIsNoFat) {
    const host::BiosGeometry g{20, 16, 63};
    TempImage image(20160);
    std::mt19937 random(5);
    std::vector<Sector> run(40);
    run[0][0] = 0xF8, run[0][1] = 0xFF, run[0][2] = 0xFF;
    run[0][3] = 0x03, run[0][4] = 0xF0, run[0][5] = 0xFF;  // a chain 2 -> 3, then end of chain
    for (size_t k : {14, 20, 27, 33, 39}) run[k] = ProgramSector(random);
    WriteTwice(image, 3000, run);
    Folder folder;

    const Ended scan = Scan(image, g, true, folder / "report.json");
    EXPECT_EQ(ScanPart(scan.out), "None found.\r\n");
    const json report = ReadJson(folder / "report.json");
    const json* fat = FatAt(report, 3000);
    ASSERT_NE(fat, nullptr);
    EXPECT_EQ((*fat)["size"], 40);
    EXPECT_FALSE((*fat)["left_out"].is_null());
}

struct SmallMedium {
    const char* name;
    uint64_t sectors;
    uint8_t media;
    std::string chs;
};

// Floppies (media F0h, F9h, FDh) and a card of 1 MiB whose FAT has less than 3000 sectors
// after it: the default scan finds none of them, the deep scan each.
TEST(DeepRules, FindsTheFatsOfFloppiesAndSmallMedia) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    const SmallMedium media[] = {
        {"1.44 MB floppy", 2880, 0xF0, "80/2/18"},
        {"720 KB floppy", 1440, 0xF9, "80/2/9"},
        {"360 KB floppy", 720, 0xFD, "40/2/9"},
        {"1 MiB card", 2048, 0xF8, ""},
    };
    for (const SmallMedium& medium : media) {
        SCOPED_TRACE(medium.name);
        TempImage image(medium.sectors);
        MakeFileSystem(image, 0, medium.sectors, "");
        ASSERT_EQ(image.Read(0)[21], medium.media);
        const testing_support::BootSectorFat fat = testing_support::FirstFatOf(image.Read(0).data(), 0);
        const host::BiosGeometry g = GeometryOf({"", medium.sectors, 0, "", 0, medium.chs});

        EXPECT_EQ(ScanPart(Scan(image, g, false).out), "None found.\r\n");
        EXPECT_EQ(ScanPart(Scan(image, g, true).out), HEADING + Row(g, fat.start, fat.size, fat.size, 0));
    }
}

}  // namespace
