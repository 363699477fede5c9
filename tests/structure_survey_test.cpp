// Where the partition tables and the boot sectors lie and what they hold, on disks whose
// tables sfdisk wrote and whose file systems mkfs.fat made: every one intact as made, then
// each wiped, filled by fdisk, overwritten or unreadable as the test leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "error_print.h"
#include "failing_reads.h"
#include "host/filesystem/find/structure_survey.h"
#include "host/storage/disk_stack.h"
#include "program_run.h"
#include "rebuild_disks.h"

namespace {

using host::SectorContent;
using host::StructureKind;
using rebuild_disks::Table;

const char* const KIND_NAMES[] = {"MBR", "EBR", "GPT header", "backup GPT header", "boot sector", "FSInfo",
                                  "backup boot sector", "backup FSInfo"};
const char* const CONTENT_NAMES[] = {"intact", "blank", "filler", "other", "unreadable"};

// One structure a line: "boot sector 2048 blank".
std::string Text(const std::vector<host::DiskStructure>& structures) {
    std::string text;
    for (const host::DiskStructure& s : structures)
        text += std::string(KIND_NAMES[static_cast<int>(s.kind)]) + " " + std::to_string(s.lba) + " " +
                CONTENT_NAMES[static_cast<int>(s.content)] + "\n";
    return text;
}

std::vector<host::DiskStructure> Survey(const std::string& image, const std::vector<host::FileSystemFinding>* findings,
                                        std::optional<uint64_t> failing = {}) {
    host::DiskStack disk;
    host::StorageError error;
    EXPECT_TRUE(disk.Open(image, 0, error)) << error;
    if (!failing) return host::SurveyStructures(disk, findings);
    testing_support::FailingReads broken(disk, {*failing});
    return host::SurveyStructures(broken, findings);
}

// The structures the layout has, each in `content` (the table's and the boot sectors'
// places as sfdisk and mkfs.fat put them: GPT's backup header in the last sector, FAT32's
// FSInfo at 1, its backup boot sector at 6 and backup FSInfo at 7).
std::string Expected(const rebuild_disks::Layout& l, const char* table, const char* boot) {
    std::vector<std::pair<uint64_t, std::string>> lines;
    if (l.table != Table::None) lines.emplace_back(0, std::string("MBR 0 ") + table);
    if (l.table == Table::Gpt) {
        lines.emplace_back(1, std::string("GPT header 1 ") + table);
        lines.emplace_back(l.diskSectors - 1, "backup GPT header " + std::to_string(l.diskSectors - 1) + " intact");
    }
    for (const rebuild_disks::Part& p : l.parts) {
        lines.emplace_back(p.start, "boot sector " + std::to_string(p.start) + " " + boot);
        if (p.fatBits != 32) continue;
        const std::pair<uint64_t, const char*> backups[] = {{1, "FSInfo"}, {6, "backup boot sector"}, {7, "backup FSInfo"}};
        for (const auto& [at, name] : backups)
            lines.emplace_back(p.start + at, std::string(name) + " " + std::to_string(p.start + at) + " " + boot);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines) text += line.second + "\n";
    return text;
}

class StructureSurvey : public testing::TestWithParam<rebuild_disks::Layout> {
protected:
    void SetUp() override {
        if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, mkfs.fat or mtools missing: run tools/setup.sh";
    }
};

TEST_P(StructureSurvey, EveryTableAndBootSectorIsIntactAsMadeAndWipedOnceZeroed) {
    const rebuild_disks::Layout& l = GetParam();
    program_run::Folder folder;
    const rebuild_disks::BuiltDisk disk(l, folder / "disk.img");
    const std::vector<host::FileSystemFinding>& findings = disk.Findings();
    EXPECT_EQ(Text(Survey(disk.Path(), &findings)), Expected(l, "intact", "intact"));
    disk.WipeTable();
    disk.WipeBootSectors(true);
    EXPECT_EQ(Text(Survey(disk.Path(), &findings)), Expected(l, "blank", "blank"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, StructureSurvey,
                         testing::Values(rebuild_disks::DosLayout(), rebuild_disks::GptLayout(),
                                         rebuild_disks::BareLayout(32)),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(StructureSurveyContents, FillerSomethingElseAnUnreadableSectorAndNoFileSystemsLookedFor) {
    if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, mkfs.fat or mtools missing: run tools/setup.sh";
    program_run::Folder folder;
    const rebuild_disks::Layout l = rebuild_disks::DosLayout();
    const rebuild_disks::BuiltDisk disk(l, folder / "disk.img");
    const uint64_t fat12 = l.parts[0].start, fat16 = l.parts[1].start, fat32 = l.parts[2].start;
    testdisk::WriteSectorAt(disk.Path(), fat12, testdisk::Filled(testdisk::FDISK_FILL));
    testdisk::WriteSectorAt(disk.Path(), fat16, testdisk::Filled('Q'));
    const std::string text = Text(Survey(disk.Path(), &disk.Findings(), fat32 + 6));
    EXPECT_NE(text.find("boot sector " + std::to_string(fat12) + " filler\n"), std::string::npos) << text;
    EXPECT_NE(text.find("boot sector " + std::to_string(fat16) + " other\n"), std::string::npos) << text;
    EXPECT_NE(text.find("backup boot sector " + std::to_string(fat32 + 6) + " unreadable\n"), std::string::npos) << text;
    EXPECT_NE(text.find("boot sector " + std::to_string(fat32) + " intact\n"), std::string::npos) << text;
    // Without the file systems only the table is looked at.
    EXPECT_EQ(Text(Survey(disk.Path(), nullptr)), "MBR 0 intact\n");
}

// The EBRs of a chain as sfdisk writes it, found in the test by their signature; the chain's
// second EBR zeroed is wiped where the first one's link points.
TEST(StructureSurveyChain, TheEbrsOfTheChainAndTheOneItsLinkNamesWhenZeroed) {
    if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk missing: run tools/setup.sh";
    program_run::Folder folder;
    const std::string image = folder / "chain.img";
    ASSERT_TRUE(program_run::Shell("truncate -s 16M '" + image + "' && sfdisk --quiet '" + image +
                                   "' <<'TABLE'\nlabel: dos\nstart=2048, size=4096, type=6\n"
                                   "start=8192, size=20480, type=5\nstart=10240, size=4096, type=6\n"
                                   "start=16384, size=4096, type=6\nTABLE"));
    std::vector<uint64_t> signedSectors;
    for (uint64_t lba = 8192; lba < 8192 + 20480; ++lba) {
        const testdisk::Sector s = testdisk::ReadSectorAt(image, lba);
        if (s[510] == 0x55 && s[511] == 0xAA) signedSectors.push_back(lba);
    }
    ASSERT_EQ(signedSectors.size(), 2u);
    const std::string first = std::to_string(signedSectors[0]), second = std::to_string(signedSectors[1]);
    EXPECT_EQ(Text(Survey(image, nullptr)), "MBR 0 intact\nEBR " + first + " intact\nEBR " + second + " intact\n");
    testdisk::WriteSectorAt(image, signedSectors[1], testdisk::Sector{});
    EXPECT_EQ(Text(Survey(image, nullptr)), "MBR 0 intact\nEBR " + first + " intact\nEBR " + second + " blank\n");
    testdisk::WriteSectorAt(image, signedSectors[0], testdisk::Filled(testdisk::FDISK_FILL));
    EXPECT_EQ(Text(Survey(image, nullptr)), "MBR 0 intact\nEBR " + first + " filler\n");
}

}  // namespace
