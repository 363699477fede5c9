// The deep scan (--deep): every sector a candidate. Disks partitioned and formatted as
// today's tools do, whose FATs lie where no cylinder candidate does, must give exactly
// the FATs their boot sectors named; random data must give none.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ata_fixture.h"
#include "deep_fixture.h"
#include "host/cli/notices/scan_notices.h"
#include "host/cli/options/machine_options.h"
#include "test_support.h"

namespace {

using testing_support::AttachDisk;
using testing_support::FilledSector;
using testing_support::RunOn;
using testing_support::Sector;
using testing_support::TempImage;

using deep_testing::HaveTools;
using deep_testing::HEADING;
using deep_testing::MIB;
using deep_testing::Row;
using deep_testing::ScanPart;
using deep_testing::Shell;

struct Partition {
    uint64_t start;
    uint64_t sectors;
    std::string mkfsOptions;  // beyond the defaults: the FAT type, the number of copies
};

struct ModernDisk {
    const char* name;
    uint64_t sectors;
    const char* label;  // "dos", "gpt" or "" for a file system on the whole disk
    std::vector<Partition> partitions;
    bool cylinderScanFinds;  // the FATs happen to lie where the default scan looks
    int unpairedCopies;      // candidates without a second copy the deep scan meets
};

// The first FAT as the boot sector names it.
using NamedFat = testing_support::BootSectorFat;

NamedFat ReadBootSector(const TempImage& image, uint64_t partitionStart) {
    return testing_support::FirstFatOf(image.Read(partitionStart).data(), partitionStart);
}

void Format(const TempImage& image, const Partition& p) {
    const std::string at = std::to_string(p.start);
    Shell("mkfs.fat " + p.mkfsOptions + " --offset=" + at + " '" + image.Path() + "' " +
          std::to_string(p.sectors / 2) + " >/dev/null 2>&1");
    // Files of a few lengths give the FATs chains.
    Shell("d=$(mktemp -d) && for n in 1 2 3; do head -c $((n * 20000)) /dev/urandom > $d/F$n.BIN; done && "
          "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image.Path() + "@@" + std::to_string(p.start * 512) +
          "' $d/*.BIN :: && rm -rf $d");
}

void WritePartitionTable(const TempImage& image, const ModernDisk& disk) {
    if (std::string(disk.label).empty()) return;
    std::string script = std::string("label: ") + disk.label + "\n";
    for (const auto& p : disk.partitions)
        script += "start=" + std::to_string(p.start) + ", size=" + std::to_string(p.sectors) + "\n";
    Shell("printf '" + script + "' | sfdisk -q '" + image.Path() + "' >/dev/null");
}

// fdisk's filler over copy-1 sector 1 and copy-2 sector 3, a pattern over copy-1 sector 2.
void Damage(const TempImage& image, const NamedFat& fat) {
    image.Write(fat.start + 1, FilledSector(0xF6));
    image.Write(fat.start + 2, FilledSector(0x5A));
    image.Write(fat.start + fat.size + 3, FilledSector(0xF6));
}

// The partition tables (both GPT headers) and every reserved sector of each file system.
void Wipe(const TempImage& image, const ModernDisk& disk, const std::vector<NamedFat>& fats) {
    if (!std::string(disk.label).empty()) {
        for (uint64_t lba = 0; lba < 34; ++lba) image.Write(lba, FilledSector(0));
        for (uint64_t lba = disk.sectors - 33; lba < disk.sectors; ++lba) image.Write(lba, FilledSector(0));
    }
    for (size_t i = 0; i < fats.size(); ++i)
        for (uint32_t k = 0; k < fats[i].reserved; ++k) image.Write(disk.partitions[i].start + k, FilledSector(0));
}

struct ScanRun {
    testing_support::RunResult result;
    int32_t unprinted;  // candidates without a second copy, as the core noted them
};

ScanRun Scan(const std::string& path, bool deep) {
    host::VirtualPc pc;
    AttachDisk(pc, path);
    pc.runOptions.deepScan = deep;
    host::ScanNotices notices(deep);
    pc.observer = &notices;
    const auto result = RunOn(pc, "1");
    return {result, notices.UnprintedCount()};
}

TEST(DeepScan, FindsExactlyTheFatsOfTodaysDisks) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mcopy or sfdisk missing: run tools/setup.sh";
    const ModernDisk disks[] = {
        {"MBR, FAT12 FAT16 FAT32", 80 * MIB, "dos",
         {{1 * MIB, 4 * MIB, "-F 12"}, {5 * MIB, 16 * MIB, "-F 16"}, {21 * MIB, 58 * MIB, "-F 32"}}, false, 0},
        // 2048 + 32 reserved sectors is the candidate 2/1/2 of 16 heads.
        {"GPT, FAT32", 48 * MIB, "gpt", {{1 * MIB, 46 * MIB, "-F 32"}}, true, 0},
        {"GPT, FAT32 at 3 MiB", 48 * MIB, "gpt", {{3 * MIB, 44 * MIB, "-F 32"}}, false, 0},
        {"superfloppy", 16 * MIB, "", {{0, 16 * MIB, ""}}, false, 0},
        // Copy 2 pairs with copy 3, but it lies inside the FAT reported, so gets no row;
        // copy 3 is a candidate without a second copy.
        {"superfloppy, three copies", 8 * MIB, "", {{0, 8 * MIB, "-f 3"}}, false, 1},
    };
    for (const ModernDisk& disk : disks) {
        SCOPED_TRACE(disk.name);
        TempImage image(disk.sectors);
        WritePartitionTable(image, disk);
        std::vector<NamedFat> fats;
        for (const auto& p : disk.partitions) {
            Format(image, p);
            fats.push_back(ReadBootSector(image, p.start));
            ASSERT_GT(fats.back().size, 3u);
        }
        const host::BiosGeometry g = host::DefaultBiosGeometry(disk.sectors);
        std::string expected = HEADING;
        for (const NamedFat& fat : fats) {
            Damage(image, fat);
            expected += Row(g, fat.start, fat.size, fat.size - 3, 2);
        }
        Wipe(image, disk, fats);
        const std::vector<uint8_t> before = image.Contents();

        const auto plain = Scan(image.Path(), false).result;
        EXPECT_EQ(plain.code, 0);
        EXPECT_EQ(ScanPart(plain.output), disk.cylinderScanFinds ? expected : "None found.\r\n");
        const ScanRun deep = Scan(image.Path(), true);
        EXPECT_EQ(deep.result.code, 0);
        EXPECT_EQ(ScanPart(deep.result.output), expected);
        EXPECT_EQ(deep.unprinted, disk.unpairedCopies);
        EXPECT_TRUE(image.Contents() == before) << "a scan never writes";
    }
}

// Random sectors, some of them opening with the signature, have no twins.
TEST(DeepScan, RandomDataWithDecoySignaturesGivesNone) {
    constexpr uint64_t SECTORS = 8 * MIB;
    TempImage image(SECTORS);
    std::mt19937 random(11);
    std::vector<uint8_t> bytes(SECTORS * 512);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    std::vector<uint64_t> decoys = {0, 1, 63, 64, 1000, 1001, 5000, SECTORS / 2, SECTORS - 3001, SECTORS - 2000};
    for (uint64_t lba : decoys) bytes[lba * 512] = 0xF8, bytes[lba * 512 + 1] = 0xFF, bytes[lba * 512 + 2] = 0xFF;
    FILE* f = std::fopen(image.Path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);

    const ScanRun deep = Scan(image.Path(), true);
    EXPECT_EQ(deep.result.code, 0);
    EXPECT_EQ(ScanPart(deep.result.output), "None found.\r\n");
    // Each sector before the last that opens with a media byte (F0h, F8h-FFh) and FFh FFh,
    // the decoys among them, was examined and counted.
    const host::BiosGeometry g = host::DefaultBiosGeometry(SECTORS);
    const uint64_t lastLba = uint64_t{g.cylinders} * g.heads * g.sectors - 1;
    int32_t examined = 0;
    for (uint64_t lba = 0; lba < lastLba; ++lba) {
        const uint8_t* b = &bytes[lba * 512];
        examined += (b[0] == 0xF0 || b[0] >= 0xF8) && b[1] == 0xFF && b[2] == 0xFF ? 1 : 0;
    }
    EXPECT_GE(examined, 10);
    EXPECT_EQ(deep.unprinted, examined);
}

TEST(ScanNotices, SayWhatTheReportLeavesOut) {
    struct Case {
        const char* name;
        bool deep;
        int16_t driveCode;
        int printedRows, aloneRows, notFatRows;
        bool scanDone;
        std::string line;  // "" for none
    };
    const std::string hint = "the scan tests four sectors per cylinder, where DOS puts a FAT; --deep examines every sector";
    const std::string leftOut = "the deep scan left out ";
    const std::string kinds = " (sectors that begin as a FAT does: F0h or F8h-FFh, then FFh FFh): ";
    const Case cases[] = {
        {"deep, two left out", true, 128, 1, 2, 0, true,
         leftOut + "2 candidates" + kinds + "2 without a second copy in the search window"},
        {"deep, one left out", true, 129, 0, 1, 0, true,
         leftOut + "1 candidate" + kinds + "1 without a second copy in the search window"},
        {"deep, one not a FAT", true, 128, 0, 0, 1, true,
         leftOut + "1 candidate" + kinds + "1 whose two copies do not look like a FAT"},
        {"deep, both kinds", true, 128, 2, 3, 2, true,
         leftOut + "5 candidates" + kinds +
             "3 without a second copy in the search window, 2 whose two copies do not look like a FAT"},
        {"deep, none left out", true, 128, 0, 0, 0, true, ""},
        {"default, none found", false, 128, 0, 0, 0, true, hint},
        {"default, a not-found row", false, 128, 1, 0, 0, true, ""},
        {"default, ATA position", false, 1, 0, 0, 0, true, ""},
        {"an examination", false, 128, 0, 0, 0, false, ""},
    };
    using platform::LeftOutReason;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ScanNotices notices(c.deep);
        notices.Run({c.driveCode, 10, 16, 63, true, false, platform::RunMode::Scan});
        for (int i = 0; i < c.printedRows; ++i) notices.FatRow({64, 0, 0, 0, 0, 0, false, true, LeftOutReason::None});
        for (int i = 0; i < c.aloneRows; ++i)
            notices.FatRow({64, 0, 0, 0, 0, 0, false, false, LeftOutReason::NoSecondCopy});
        for (int i = 0; i < c.notFatRows; ++i)
            notices.FatRow({64, 70, 6, 6, 0, 0, true, false,
                            i % 2 == 0 ? LeftOutReason::NotFatShaped : LeftOutReason::InvalidEntries});
        if (c.scanDone) notices.ScanDone(0);
        const std::vector<std::string> lines = notices.Lines();
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_EQ(notices.UnprintedCount(), c.aloneRows + c.notFatRows);
    }
}

// A FAT32 built sector by sector near the end of a disk of 20 cylinders, on an image ten
// sectors longer: a FAT is found as long as its copy 2 ends by the geometry's last
// sector and the clusters its size names fit (a copy of 128 sectors, all of it padding,
// needs none); the sectors past it are never used.
TEST(DeepScan, FatAtTheVeryEndOfTheDisk) {
    const host::BiosGeometry g{20, 16, 63};
    const uint64_t lastLba = uint64_t{g.cylinders} * g.heads * g.sectors - 1;
    struct Case {
        uint64_t start;
        uint32_t size;
        bool found;
    };
    const Case cases[] = {
        {lastLba - 256, 128, true},    // copy 2 ends one sector before the last
        {lastLba - 255, 128, true},    // copy 2 ends on the last
        {lastLba - 3000, 1500, false},  // no room for the clusters of a copy of 1500 sectors
        {lastLba - 13975, 1500, true},  // the 2 x 1500 + (1500 - 128) x 8 sectors it needs, to the last
        {lastLba - 13974, 1500, false},  // one sector short of them
        {lastLba - 1, 1, true},        // the last candidate: copy 2 is the last sector
        {lastLba - 10, 6, false},      // copy 2 would end one past the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TempImage image(lastLba + 11);
        for (uint32_t k = 0; k < c.size; ++k) {
            const Sector s = testing_support::Fat32Sector(k, c.size);
            image.Write(c.start + k, s);
            image.Write(c.start + c.size + k, s);
        }
        host::VirtualPc pc;
        AttachDisk(pc, image.Path(), g);
        pc.runOptions.deepScan = true;
        const auto deep = RunOn(pc, "1");
        EXPECT_EQ(deep.code, 0);
        EXPECT_EQ(ScanPart(deep.output), c.found ? HEADING + Row(g, c.start, c.size, c.size, 0) : "None found.\r\n");
    }
}

// The program refuses --deep on an ATA position; the core, asked anyway, scans it as the
// default does, port access for port access.
class DeepScanOnAta : public ata_testing::AtaPcTest {};

TEST_F(DeepScanOnAta, TheCoreScansAsTheDefaultDoes) {
    TempImage disk(ata_testing::FAT_DISK_SECTORS);
    ata_testing::WriteFatDisk(disk);
    Attach(host::AtaPosition::PM, disk);
    pc.Log().enabled = true;
    std::vector<ata_testing::PortAccess> accesses[2];
    for (const bool deep : {false, true}) {
        pc.Log().calls.clear();
        pc.runOptions.deepScan = deep;
        const auto run = RunOn(pc, "PM");
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.output, ata_testing::FatDiskReport("Disk number: PM  Cylinders: 30   Heads: 16   Sectors: 63 "));
        accesses[deep] = ata_testing::PortAccesses(pc.Log());
    }
    EXPECT_FALSE(accesses[0].empty());
    EXPECT_EQ(accesses[0], accesses[1]);
}

TEST(DeepScan, RefusedOnAtaPositions) {
    struct Case {
        std::vector<std::string> args;
        bool refused;
    };
    const Case cases[] = {
        {{"--deep", "--disk", "a.img", "1"}, false},
        {{"--deep", "--ata", "PM=a.img", "pm"}, true},
        {{"--deep", "--ata", "SS=a.img", "SS"}, true},
        {{"--deep", "--ata", "PM=a.img", "ide"}, true},
        {{"--ata", "PM=a.img", "PM"}, false},
        {{"--deep"}, false},
    };
    for (const Case& c : cases) {
        host::MachineOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseMachineOptions(c.args, options, error)) << error;
        const std::string refusal = host::DeepScanRefusal(options);
        EXPECT_EQ(!refusal.empty(), c.refused) << options.commandTail;
        EXPECT_EQ(refusal.find('\n'), std::string::npos);
    }
}

}  // namespace
