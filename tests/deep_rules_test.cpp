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
    uint32_t innerFiller = 0;  // one more filled sector of copy 1, past the filler over its head
    uint32_t zeroedTwin = 0;   // a sector of copy 2 zeroed, past its twin's filler
    uint32_t fileBytes = 3000;  // the three files have 1, 2 and 3 times this
};

host::BiosGeometry GeometryOf(const FilledHead& disk) {
    if (disk.chs.empty()) return host::DefaultBiosGeometry(disk.diskSectors);
    host::BiosGeometry g{};
    std::sscanf(disk.chs.c_str(), "%u/%u/%u", &g.cylinders, &g.heads, &g.sectors);
    return g;
}

void MakeFileSystem(const TempImage& image, uint64_t start, uint64_t sectors, const std::string& options,
                    uint32_t fileBytes = 3000) {
    Shell("mkfs.fat " + options + " --offset=" + std::to_string(start) + " '" + image.Path() + "' " +
          std::to_string(sectors / 2) + " >/dev/null 2>&1");
    Shell("d=$(mktemp -d) && for n in 1 2 3; do head -c $((n * " + std::to_string(fileBytes) +
          ")) /dev/urandom > $d/F$n.BIN; done && "
          "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image.Path() + "@@" + std::to_string(start * 512) +
          "' $d/*.BIN :: && rm -rf $d");
}

std::string Words(const host::BiosGeometry& g, uint64_t lba, uint32_t size) {
    return std::to_string(lba / (g.heads * g.sectors)) + " " + std::to_string(lba / g.sectors % g.heads) + " " +
           std::to_string(lba % g.sectors + 1) + " " + std::to_string(size);
}

// The sectors that differ between two images of the same disk.
std::set<uint64_t> ChangedSectors(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::set<uint64_t> changed;
    for (uint64_t lba = 0; lba < before.size() / 512; ++lba)
        if (!std::equal(&after[lba * 512], &after[lba * 512] + 512, &before[lba * 512])) changed.insert(lba);
    return changed;
}

// fdisk's filler over the boot sector, the reserved sectors and the head of copy 1 hides
// the FAT's signature: the row comes from its copy 2, looked back from. The look-back
// starts copy 1 in the filler that opens the file system, not at a filled sector inside
// copy 1, and a bad pair behind the filler is counted, as the comparison does. REPAIR at
// that row writes copy 1's filled sectors, and only those, from their twins (TWINFIX, where
// a pair is bad, those and the bad pair's); a scan then finds the FAT whole.
TEST(DeepRules, CopyOneUnderFdisksFillerIsFoundAndMended) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    const FilledHead disks[] = {
        {"FAT16 superfloppy, three FAT sectors filled", 16 * MIB, 0, "-F 16", 0, ""},
        {"FAT32 at 1 MiB, its first track filled", 64 * MIB, 1 * MIB, "-F 32", 63, ""},
        {"1.44 MB floppy, three FAT sectors filled", 2880, 0, "", 4, "80/2/18"},
        {"FAT16, a sector behind the filler opens F8h FFh FFh FFh", 16 * MIB, 0, "-F 16", 0, "", 5},
        {"FAT16, one more filled sector inside copy 1", 16 * MIB, 0, "-F 16", 0, "", 0, 10},
        {"FAT16 of long files, a zeroed sector of copy 2 behind the filler", 16 * MIB, 0, "-F 16", 0, "", 0, 0, 3,
         300000},
        {"FAT32, a zeroed sector of copy 2 behind the filler", 64 * MIB, 1 * MIB, "-F 32", 0, "", 0, 0, 4, 100000},
    };
    for (const FilledHead& disk : disks) {
        SCOPED_TRACE(disk.name);
        TempImage image(disk.diskSectors);
        MakeFileSystem(image, disk.start, disk.diskSectors - disk.start, disk.mkfsOptions, disk.fileBytes);
        const testing_support::BootSectorFat fat =
            testing_support::FirstFatOf(image.Read(disk.start).data(), disk.start);
        const uint32_t fill = disk.fillFromStart != 0 ? disk.fillFromStart : fat.reserved + 3;
        std::set<uint64_t> copy1Filled;
        for (uint64_t lba = fat.start; lba < disk.start + fill; ++lba) copy1Filled.insert(lba);
        if (disk.innerFiller != 0) copy1Filled.insert(fat.start + disk.innerFiller);
        ASSERT_LT(copy1Filled.size(), fat.size);
        if (disk.endsOpening != 0) {
            Sector s = image.Read(fat.start + disk.endsOpening);
            s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF, s[3] = 0xFF;
            image.Write(fat.start + disk.endsOpening, s);
            image.Write(fat.start + fat.size + disk.endsOpening, s);
        }
        const uint32_t bad = disk.zeroedTwin != 0 ? 1 : 0;
        if (bad != 0) {
            ASSERT_GE(disk.zeroedTwin, fill - fat.reserved);
            ASSERT_NE(image.Read(fat.start + disk.zeroedTwin), FilledSector(0)) << "the pair turns bad";
            image.Write(fat.start + fat.size + disk.zeroedTwin, FilledSector(0));
        }
        const std::vector<uint8_t> pristine = image.Contents();
        for (uint32_t k = 0; k < fill; ++k) image.Write(disk.start + k, FilledSector(0xF6));
        if (disk.innerFiller != 0) image.Write(fat.start + disk.innerFiller, FilledSector(0xF6));
        const std::vector<uint8_t> damaged = image.Contents();
        const host::BiosGeometry g = GeometryOf(disk);
        const uint32_t filled = static_cast<uint32_t>(copy1Filled.size());

        EXPECT_EQ(ScanPart(Scan(image, g, true).out),
                  HEADING + Row(g, fat.start, fat.size, fat.size - filled - bad, filled));
        // With a bad pair REPAIR refuses; TWINFIX writes copy 2 over the differing sectors of
        // copy 1, the bad pair's among them.
        std::set<uint64_t> written = copy1Filled;
        if (bad != 0) written.insert(fat.start + disk.zeroedTwin);
        Folder folder;
        const Ended repair = Quorvan({"--disk", image.Path(), "--bios-chs", ChsText(g), "--undo", folder / "undo.qvu",
                                      "1", Words(g, fat.start, fat.size), bad != 0 ? "TWINFIX" : "REPAIR"});
        EXPECT_EQ(repair.code, 0) << repair.err;
        EXPECT_NE(repair.out.find("Sectors repaired:   " + std::to_string(written.size()) + " \r\n"),
                  std::string::npos)
            << repair.out;
        const std::vector<uint8_t> mended = image.Contents();
        EXPECT_EQ(ChangedSectors(damaged, mended), written);
        for (uint64_t lba : copy1Filled)
            EXPECT_TRUE(std::equal(&mended[lba * 512], &mended[lba * 512] + 512, &pristine[lba * 512])) << lba;

        EXPECT_EQ(ScanPart(Scan(image, g, true).out), HEADING + Row(g, fat.start, fat.size, fat.size, 0));
    }
}

// A look-back never starts copy 1 behind a boot sector: filler before a file system's boot
// sector is not its FAT's head. The FAT16 after it lost copy 1's first sector; its copy 2 and
// the blank sectors around would pair with a copy 1 from that filler, over the boot sector,
// which TWINFIX at such a row would overwrite. It gets no row.
TEST(DeepRules, LookBackStopsAtABootSector) {
    const host::BiosGeometry g{20, 16, 63};
    constexpr uint64_t BOOT = 5000, FAT = BOOT + 1;
    constexpr uint32_t SIZE = 40;
    TempImage image(20160);
    for (uint64_t lba = BOOT - 5; lba < BOOT; ++lba) image.Write(lba, FilledSector(0xF6));
    Sector boot{};
    boot[0] = 0xEB, boot[1] = 0x3C, boot[2] = 0x90, boot[510] = 0x55, boot[511] = 0xAA;
    image.Write(BOOT, boot);
    const Sector head{0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // entry 2: a file of one cluster
    image.Write(FAT + SIZE, head);  // copy 1's first sector is lost (blank), the rest is blank too
    Folder folder;

    const Ended scan = Scan(image, g, true, folder / "report.json");
    EXPECT_EQ(ScanPart(scan.out), "None found.\r\n");
    const json report = ReadJson(folder / "report.json");
    const json* copy2 = FatAt(report, FAT + SIZE);
    ASSERT_NE(copy2, nullptr) << report["fats"].dump();
    EXPECT_EQ((*copy2)["left_out"], "no_second_copy");
}

// A FAT32 whose copy 1 lost its first sector, before a second FAT32 made the same way, whose
// first FAT sector is the same: copy 2's first sector is never paired with the next file
// system's FAT across its boot sector, nor, with that wiped too, further than a copy whose
// clusters fit the disk can be long. The second FAT32 keeps its row; the first has none.
TEST(DeepRules, SecondCopyIsNotSearchedPastTheFileSystem) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    struct Case {
        const char* name;
        uint64_t diskSectors;
        bool wipeSecondBootSector;
    };
    const Case cases[] = {
        {"the second one's boot sector between", 3 * 1024 * MIB, false},
        {"both boot sectors wiped", 100 * MIB, true},
    };
    constexpr uint64_t FIRST = 1 * MIB, FIRST_SECTORS = 40 * MIB;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempImage image(c.diskSectors);
        const uint64_t second = FIRST + FIRST_SECTORS;
        Shell("printf 'label: dos\\nstart=" + std::to_string(FIRST) + ", size=" + std::to_string(FIRST_SECTORS) +
              ", type=c\\nstart=" + std::to_string(second) + ", type=c\\n' | sfdisk -q '" + image.Path() +
              "' >/dev/null");
        MakeFileSystem(image, FIRST, FIRST_SECTORS, "-F 32 -s 1 --invariant");
        MakeFileSystem(image, second, c.diskSectors - second, "-F 32 -s 1 --invariant");
        const testing_support::BootSectorFat fat1 = testing_support::FirstFatOf(image.Read(FIRST).data(), FIRST);
        const testing_support::BootSectorFat fat2 = testing_support::FirstFatOf(image.Read(second).data(), second);
        ASSERT_EQ(image.Read(fat1.start + fat1.size), image.Read(fat2.start)) << "the same first FAT sector";
        image.Write(fat1.start, FilledSector(0));
        for (uint64_t lba : {0, 1, 6, 7}) image.Write(FIRST + lba, FilledSector(0));
        if (c.wipeSecondBootSector)
            for (uint64_t lba : {0, 1, 6, 7}) image.Write(second + lba, FilledSector(0));
        const host::BiosGeometry g = host::DefaultBiosGeometry(c.diskSectors);
        Folder folder;

        const Ended scan = Scan(image, g, true, folder / "report.json");
        EXPECT_EQ(ScanPart(scan.out), HEADING + Row(g, fat2.start, fat2.size, fat2.size, 0));
        const json report = ReadJson(folder / "report.json");
        const json* copy2 = FatAt(report, fat1.start + fat1.size);
        ASSERT_NE(copy2, nullptr) << report["fats"].dump();
        EXPECT_EQ((*copy2)["left_out"], "no_second_copy");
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
