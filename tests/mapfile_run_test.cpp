// --mapfile over images and mapfiles made by GNU ddrescue and ddrescuelog: the sectors the
// mapfile leaves unfinished read as a device's bad sectors do, so the scan, the examination
// and the deep scan print what the virtual PC's own unreadable sectors give; a file through
// them is recovered marked `unreadable sectors`; an image ddrescue left short of its
// unfinished tail is the whole disk; a mapfile that does not parse or fit is refused at its
// line, as ddrescuelog refuses it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "ata_fixture.h"
#include "disk_fixture.h"
#include "host/bytes/number_text.h"
#include "host/cli/options/machine_options.h"
#include "program_run.h"
#include "rebuild_disks.h"
#include "test_support.h"

namespace {

using namespace testdisk;
using program_run::Ended;
using program_run::Quorvan;
using program_run::Shell;

bool HaveDdrescue() { return Shell("command -v ddrescue >/dev/null && command -v ddrescuelog >/dev/null"); }

std::string SectorList(const std::set<uint64_t>& sectors) {
    std::string list;
    for (const uint64_t s : sectors) list += std::to_string(s) + "\n";
    return list;
}

class MapfileRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        if (!HaveDdrescue()) GTEST_SKIP() << "ddrescue or ddrescuelog missing: run tools/setup.sh";
        Make("rescued.img", 16);
        original = TempPath("original.img");
        ASSERT_TRUE(Shell("cp '" + path + "' '" + original + "'"));
        map = TempPath("rescued.map");
    }

    // The mapfile ddrescuelog makes of `bad` (all else finished) over the whole image, and
    // the image as ddrescue leaves it: zeros where it could not read (its fill mode).
    void Rescue(const std::set<uint64_t>& bad) {
        const std::string list = TempPath("bad.list"), zeros = TempPath("zeros.bin");
        std::ofstream(list) << SectorList(bad);
        ASSERT_TRUE(Shell("ddrescuelog -q -f -b512 -s " + std::to_string(uint64_t{FAT_DISK.Total()} * 512) +
                          " --create-mapfile=-+ '" + map + "' < '" + list + "'"));
        ASSERT_TRUE(Shell("head -c 512 /dev/zero > '" + zeros + "'"));
        ASSERT_TRUE(Shell("ddrescue -q --fill-mode=- --force '" + zeros + "' '" + path + "' '" + map + "'"));
    }

    // The report of the virtual PC in process over the original image with `bad` unreadable.
    std::string WithBadSectors(const std::string& words, const std::set<uint64_t>& bad, bool deep = false) {
        Machine m(original, FAT_DISK);
        m.Disk().faults.unreadable = bad;
        m.pc.runOptions.deepScan = deep;
        return testing_support::RunOn(m.pc, words).output;
    }

    Ended Run(const std::vector<std::string>& options, const std::string& words, bool mapfile = true) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--disk", path, "--bios-chs", "80/16/63"});
        if (mapfile) args.insert(args.end(), {"--mapfile", map});
        for (const std::string& w : host::TailWords(words)) args.push_back(w);
        return Quorvan(args);
    }

    std::string original, map;
};

TEST_F(MapfileRun, ScanExaminationAndDeepScanReadTheUnfinishedSectorsAsBadSectors) {
    const std::set<uint64_t> bad = {Copy1(1), Copy1(2), Copy2(5), Copy1(fat.fatSize - 1)};
    Rescue(bad);
    struct Case {
        const char* name;
        std::string words;
        bool deep;
    };
    const Case cases[] = {{"scan", "1", false}, {"examination", Words(), false}, {"deep scan", "1", true}};
    for (const Case& c : cases) {
        const Ended run = Run(c.deep ? std::vector<std::string>{"--deep"} : std::vector<std::string>{}, c.words);
        EXPECT_EQ(run.out, WithBadSectors(c.words, bad, c.deep)) << c.name << "\n" << run.err;
    }
    // Without the mapfile the zeros ddrescue left are read as data.
    EXPECT_NE(Run({}, Words(), false).out, WithBadSectors(Words(), bad));

    // On an ATA position the drive fails those sectors' reads with ERR and UNC.
    host::VirtualPc pc;
    host::InstallAtaController(pc).Attach(host::AtaPosition::PM, ata_testing::OpenImage(original)).faults.unreadable =
        bad;
    std::vector<std::string> examine = host::TailWords("PM" + Words().substr(1));
    std::vector<std::string> args = {"--ata", "PM=" + path, "--mapfile", map};
    args.insert(args.end(), examine.begin(), examine.end());
    const Ended ata = Quorvan(args);
    EXPECT_EQ(ata.out, testing_support::RunOn(pc, "PM" + Words().substr(1)).output) << ata.err;
    args.erase(args.begin() + 2, args.begin() + 4);
    EXPECT_NE(ata.out, Quorvan(args).out);
}

TEST_F(MapfileRun, AFileThroughAnUnfinishedSectorIsRecoveredMarkedUnreadable) {
    // FILE1 (150000 bytes) fills 147 clusters of two sectors from the first data cluster on,
    // FILE2 (300000) the next 293, then FILE3.
    const uint64_t data = Copy2(fat.fatSize) + 32;  // past copy 2 and a root folder of 512 entries
    Rescue({data + 2 * (147 + 293) + 7});
    const std::string out = TempPath("out"), json = TempPath("run.json");
    const Ended run = Run({"--deep", "--recover", out, "--json", json}, "1");
    ASSERT_EQ(run.code, 0) << run.err;
    const auto report = nlohmann::json::parse(program_run::ReadFile(json));
    const auto& files = report["quorvan"]["fats"].at(0)["filesystem"]["recovery"]["files"];
    ASSERT_EQ(files.size(), 5u) << files.dump();
    for (const auto& f : files) {
        const bool third = f["path"].get<std::string>().find("FILE3.TXT") != std::string::npos;
        EXPECT_EQ(f["state"], third ? "unreadable sectors" : "intact") << f.dump();
        // FILE3's eighth sector: its bytes 3,584 to 4,096.
        const auto expected = third ? nlohmann::json::array({nlohmann::json::array({3584, 4096})}) : nlohmann::json::array();
        EXPECT_EQ(f["unreadable_bytes"], expected) << f.dump();
    }
}

TEST_F(MapfileRun, AnImageDdrescueLeftShortOfItsUnfinishedTailIsTheWholeDisk) {
    // ddrescue copies only what the domain mapfile marks finished: all but the disk's last
    // cylinder (and one sector of FAT copy 1). It writes the image up to the last byte it
    // copied and maps the rest as non-tried.
    const uint64_t total = FAT_DISK.Total(), tail = total - FAT_DISK.heads * FAT_DISK.sectors;
    std::set<uint64_t> bad = {Copy1(3)};
    std::string list = SectorList(bad);
    for (uint64_t s = tail; s < total; ++s) bad.insert(s);
    const std::string domain = TempPath("domain.map"), listFile = TempPath("domain.list");
    std::ofstream(listFile) << list;
    ASSERT_TRUE(Shell("ddrescuelog -q -f -b512 -s " + std::to_string(tail * 512) + " --create-mapfile=-+ '" +
                      domain + "' < '" + listFile + "'"));
    const std::string rescued = TempPath("short.img");
    ASSERT_TRUE(Shell("rm -f '" + map + "' && ddrescue -q -s " + std::to_string(total * 512) + " -m '" + domain +
                      "' '" + original + "' '" + rescued + "' '" + map + "'"));
    ASSERT_LT(std::filesystem::file_size(rescued), total * 512) << "ddrescue wrote the unfinished tail";
    path = rescued;
    for (const std::string& words : {std::string("1"), Words()}) {
        const Ended run = Run({}, words);
        EXPECT_EQ(run.out, WithBadSectors(words, bad)) << words << "\n" << run.err;
        EXPECT_NE(run.err.find("quorvan: " + rescued + " ends at byte " +
                               host::Grouped(std::filesystem::file_size(rescued)) +
                               ", inside what its mapfile leaves unread: the disk is the mapfile's " +
                               host::Grouped(total) + " sectors, those past the file's end unreadable\n"),
                  std::string::npos)
            << run.err;
    }
}

// The sectors [first, first + count) of the image at `path`.
std::string SectorsOf(const std::string& path, uint64_t first, uint64_t count) {
    return rebuild_disks::FileBytes(path).substr(first * 512, count * 512);
}

// A disk of DOS's layout, its table and boot sectors wiped, ddrescue's image of it when
// the sectors `Lost` names could not be read: zeros there, and the mapfile.
class MapfileRebuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveDdrescue() || !rebuild_disks::HaveTools()) GTEST_SKIP() << "ddrescue, sfdisk, dosfstools or mtools missing";
        disk = std::make_unique<rebuild_disks::BuiltDisk>(layout, folder / "disk.img");
        // The first sector of a copy 1 past its signature sector that holds chains, and its twin.
        const std::string bytes = rebuild_disks::FileBytes(disk->Path());
        for (const host::FileSystemFinding& f : disk->Findings())
            for (uint64_t k = 1; lost == 0 && k < f.geometry->fatSectors; ++k)
                if (bytes.compare((f.geometry->FatLba(0) + k) * 512, 512, std::string(512, '\0')) != 0) {
                    lost = f.geometry->FatLba(0) + k;
                    twin = f.geometry->FatLba(1) + k;
                }
        ASSERT_NE(lost, 0u) << "no FAT sector past the first holds a chain";
        disk->WipeTable();
        disk->WipeBootSectors(true);
    }
    void Lose(const std::set<uint64_t>& sectors) {
        const std::string list = folder / "bad.list", zeros = folder / "zeros.bin";
        std::ofstream(list) << SectorList(sectors);
        ASSERT_TRUE(Shell("ddrescuelog -q -b512 -s " + std::to_string(layout.diskSectors * 512) +
                          " --create-mapfile=-+ '" + map + "' < '" + list + "' && head -c 512 /dev/zero > '" + zeros +
                          "' && ddrescue -q --fill-mode=- --force '" + zeros + "' '" + disk->Path() + "' '" + map + "'"));
    }
    Ended Run(const std::vector<std::string>& options) const {
        std::vector<std::string> args = {"--disk", disk->Path(), "--bios-chs",
                                         std::to_string(layout.diskSectors / (16 * 63)) + "/16/63", "--mapfile", map};
        const std::vector<std::string> settlements = disk->StartSettlements();
        args.insert(args.end(), settlements.begin(), settlements.end());
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("1");
        return Quorvan(args);
    }

    program_run::Folder folder;
    const rebuild_disks::Layout layout = rebuild_disks::DosLayout();
    std::unique_ptr<rebuild_disks::BuiltDisk> disk;
    std::string map = folder / "disk.map";
    uint64_t lost = 0, twin = 0;
};

// Copy 1 lost two sectors: the merge takes copy 2 there, so the rebuild writes copy 1's
// sectors back as they were and leaves copy 2 as it is; the file systems then pass fsck.fat
// and give back every file.
TEST_F(MapfileRebuild, TheRebuildTakesTheOtherCopyWhereACopyWasNotRead) {
    const std::string copy1 = SectorsOf(disk->Path(), lost, 2), copy2 = SectorsOf(disk->Path(), twin, 2);
    Lose({lost, lost + 1});
    ASSERT_NE(SectorsOf(disk->Path(), lost, 2), copy1) << "ddrescue left zeros there";
    const Ended fs = Run({"--file-systems", "--json", folder / "fs.json"});
    ASSERT_EQ(fs.code, 0) << fs.err;
    const nlohmann::json report = nlohmann::json::parse(program_run::ReadFile(folder / "fs.json"));
    for (const auto& fat : report["quorvan"]["fats"])
        EXPECT_TRUE(fat["filesystem"]["disputed_entries"].empty()) << "the merge takes the copy that was read";

    const Ended run = Run({"--rebuild", "--undo", folder / "rebuild.qvu"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(SectorsOf(disk->Path(), lost, 2), copy1) << run.err;
    EXPECT_EQ(SectorsOf(disk->Path(), twin, 2), copy2) << run.err;
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        std::string log;
        EXPECT_TRUE(disk->Checks(i, log)) << "file system " << i + 1 << ":\n" << log;
        EXPECT_TRUE(disk->FilesReadBack(i, log)) << "file system " << i + 1 << ": " << log;
    }
}

// Both copies lost the same sector: nothing the disk holds says what it held, so the
// rebuild writes it to neither copy (the zeros there would read as data from then on).
TEST_F(MapfileRebuild, AFatSectorNoCopyCouldBeReadIsWrittenNowhere) {
    Lose({lost, twin});
    const Ended run = Run({"--rebuild", "--dry-run", "--json", folder / "plan.json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(program_run::ReadFile(folder / "plan.json"));
    const auto& writes = report["quorvan"]["rebuild"]["writes"];
    EXPECT_FALSE(writes.empty()) << "the boot sectors and the table are still planned";
    for (const auto& w : writes)
        EXPECT_TRUE(w["lba"] != lost && w["lba"] != twin) << w.dump();
}

// A mapfile ddrescuelog refuses is refused at the line it names; one of another image's size
// at its last block.
TEST_F(MapfileRun, AMapfileThatDoesNotParseOrFitIsRefusedAtItsLine) {
    const uint64_t bytes = uint64_t{FAT_DISK.Total()} * 512;
    const std::string size = std::to_string(bytes), half = std::to_string(bytes / 2);
    struct Case {
        std::string text;
        std::string says;
        bool ddrescuelogRefuses;
    };
    const Case cases[] = {
        {"# a comment\n0 0x400 +\n", "line 2: no current-position line", true},
        {"0 +\n0 512 +\n1024 " + size + " -\n", "line 3: the block does not start where the one before ends", true},
        {"0 +\n0 512 x\n", "line 2: not a block line 'pos size status'", true},
        {"0 +\n512 " + size + " +\n", "line 2: the first block does not start at byte 0", false},
        {"0 +\n0 " + half + " +\n", "line 2: does not cover the image: " + host::Grouped(std::stoull(half)) + " bytes mapped, " + path +
                                        " holds " + host::Grouped(std::stoull(size)), false},
        {"0 +\n0 " + size + " +\n" + size + " 512 +\n", "line 3: belongs to a disk of another size", false},
        {"0 +\n", "line 1: no block lines", false},
    };
    for (const Case& c : cases) {
        std::ofstream(map, std::ios::trunc) << c.text;
        const Ended run = Run({}, "1");
        EXPECT_EQ(run.code, 1) << c.text;
        EXPECT_EQ(run.out, "") << c.text;
        EXPECT_EQ(run.err.rfind("quorvan: the mapfile " + map + ", " + c.says, 0), 0u) << c.text << "\n" << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        if (c.ddrescuelogRefuses) {
            EXPECT_FALSE(Shell("ddrescuelog -q -t '" + map + "' >/dev/null 2>&1")) << c.text;
        }
    }
    std::filesystem::remove(map);
    EXPECT_EQ(Run({}, "1").err, "quorvan: cannot read the mapfile " + map + ": No such file or directory\n");
    const Ended before = Quorvan({"--mapfile", map, "--disk", path, "1"});
    EXPECT_EQ(before.err, "quorvan: --mapfile must follow a --disk or --ata\n");
}

}  // namespace
