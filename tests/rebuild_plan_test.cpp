// The rebuild of disks made with sfdisk, mkfs.fat and mcopy, then damaged: planned from
// the findings, written, and read back with fsck.fat, mtools and sfdisk; what a sound
// disk, a surviving table and a table that contradicts the findings get.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "disk_fixture.h"
#include "error_print.h"
#include "host/filesystem/find/gpt_table.h"
#include "host/cli/notices/finding_words.h"
#include "host/cli/rebuild/rebuild_words.h"
#include "host/filesystem/rebuild/rebuild_apply.h"
#include "host/filesystem/rebuild/rebuild_plan.h"
#include "host/storage/disk_image.h"
#include "rebuild_disks.h"

namespace {

using rebuild_disks::BuiltDisk;
using rebuild_disks::Layout;

// Damages disk images in chosen ways, plans their rebuild, and checks both the planned sectors and
// the disk that results. The fixtures take the findings while the image is still sound, so a test
// that damages it afterwards plans from geometries that are already known. Plan() and Apply() each
// open the image anew and so see what the test last wrote to it. What comes back is judged by the
// BuiltDisk's own checks, by sfdisk's dump, or by comparing sectors.
constexpr uint64_t SEED = 0x5EED;

host::DiskFacts FactsOf(const Layout& layout) { return {layout.diskSectors, {16, 63}, SEED}; }

// Opens the image without asking for write access, as planning only reads. The check on opening is
// an EXPECT because gtest's ASSERT macros need a function that returns void.
host::RebuildPlan Plan(const BuiltDisk& disk, const std::vector<host::FileSystemFinding>& findings) {
    host::DiskImage image;
    host::StorageError error;
    EXPECT_TRUE(image.Open(disk.Path(), error)) << error;
    return host::PlanRebuild(findings, FactsOf(disk.GetLayout()), image);
}

host::RebuildOutcome Apply(const BuiltDisk& disk, const host::RebuildPlan& plan) {
    host::DiskImage image;
    host::StorageError error;
    EXPECT_TRUE(image.Open(disk.Path(), error) && image.OpenForWriting(error)) << error;
    return host::ApplyRebuild(plan, image);
}

// A set drops order and repeats, so comparing it shows which sectors a plan touches but not in
// what order or how often.
std::set<uint64_t> WrittenSectors(const host::RebuildPlan& plan) {
    std::set<uint64_t> lbas;
    for (const host::SectorWrite& w : plan.writes) lbas.insert(w.lba);
    return lbas;
}

// The checks don't stop at the first failure, so one bad file system still lets the others be
// reported.
void ExpectSound(const BuiltDisk& disk, const std::string& what) {
    for (size_t i = 0; i < disk.GetLayout().parts.size(); ++i) {
        std::string log;
        EXPECT_TRUE(disk.Checks(i, log)) << what << ", file system " << i + 1 << ":\n" << log;
        EXPECT_TRUE(disk.FilesReadBack(i, log)) << what << ", file system " << i + 1 << ": " << log;
    }
}

// The partition lines of sfdisk --dump: "start=, size=, type=" without the name.
std::vector<std::string> Partitions(const std::string& dump) {
    std::vector<std::string> lines;
    // The match begins at the colon, so stepping on by one is enough to find the next line's entry
    // instead of the same one again.
    for (size_t at = 0; (at = dump.find(": start=", at)) != std::string::npos; ++at) {
        const size_t end = dump.find('\n', at);
        std::string line = dump.substr(at + 2, end - at - 2);
        // Without a uuid in the line, find() gives npos and substr() keeps the whole line; with
        // one, everything from it on is cut.
        line = line.substr(0, line.find(", uuid="));
        lines.push_back(line);
    }
    return lines;
}

class Rebuild : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools or mtools missing: run tools/setup.sh";
        disk = std::make_unique<BuiltDisk>(GetParam(), testdisk::TempPath(std::string(GetParam().name) + ".img"));
        // Taken before the test body runs, thus before any damage; the tests reuse these findings
        // even once the boot sectors are gone.
        findings = disk->Findings();
    }
    std::unique_ptr<BuiltDisk> disk;
    std::vector<host::FileSystemFinding> findings;
};

TEST_P(Rebuild, ASoundDiskGetsNoWrite) {
    const host::RebuildPlan plan = Plan(*disk, findings);
    EXPECT_EQ(host::PlanRefusalText(plan.refusal), "");
    // gtest evaluates the streamed message only when the check fails, so writes[0] is not touched
    // on an empty list.
    EXPECT_TRUE(plan.writes.empty()) << plan.writes.size() << " writes, the first " << host::WhyText(plan.writes[0]);
}

TEST_P(Rebuild, AWipedDiskComesBackForFsckMtoolsAndSfdisk) {
    disk->WipeTable();
    disk->WipeBootSectors(true);
    disk->DamageSecondCopies();
    const host::RebuildPlan plan = Plan(*disk, findings);
    ASSERT_EQ(host::PlanRefusalText(plan.refusal), "");
    for (const host::FileSystemPlan& fs : plan.fileSystems) EXPECT_EQ(host::SkipText(fs.skip), "");
    // Nothing but the tables and each file system's head (boot and reserved sectors, FATs).
    const uint64_t last = GetParam().diskSectors - 1;
    for (const host::SectorWrite& w : plan.writes) {
        // A GPT keeps the protective MBR, its header and 32 sectors of entries in sectors 0 to 33,
        // and the backup entries and header in the last 33, from last - 32 to last. A write of a
        // file system must instead lie between a finding's start and its root.
        bool named = w.fileSystem < 0 && (w.lba <= 33 || w.lba >= last - 32);
        for (const host::FileSystemFinding& f : findings)
            named = named || (w.fileSystem >= 0 && w.lba >= f.geometry->start && w.lba < f.geometry->RootLba());
        EXPECT_TRUE(named) << "sector " << w.lba << " (" << host::WhyText(w) << ")";
    }
    const host::RebuildOutcome outcome = Apply(*disk, plan);
    EXPECT_TRUE(outcome.Complete()) << outcome.failed << " failed, " << outcome.mismatched << " mismatched";
    ExpectSound(*disk, GetParam().name);

    const std::string dump = disk->TableDump();
    const std::vector<std::string> partitions = Partitions(dump);
    const auto& parts = GetParam().parts;
    // A layout made without a table must not be given one.
    if (GetParam().table == rebuild_disks::Table::None) {
        EXPECT_EQ(partitions.size(), 0u) << dump;
    } else {
        ASSERT_EQ(partitions.size(), parts.size()) << dump;
        // sfdisk pads numbers to 12 columns, so 2048 gets 12 - 4 = 8 blanks before it. The size
        // expected is the one in the finding's geometry, and the type is left out of the
        // comparison.
        for (size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(partitions[i].substr(0, partitions[i].find(", type=")),
                      "start=" + std::string(12 - std::to_string(parts[i].start).size(), ' ') +
                          std::to_string(parts[i].start) + ", size=" +
                          std::string(12 - std::to_string(findings[i].geometry->sectors).size(), ' ') +
                          std::to_string(findings[i].geometry->sectors))
                << dump;
        EXPECT_NE(dump.find(GetParam().table == rebuild_disks::Table::Gpt ? "label: gpt" : "label: dos"),
                  std::string::npos)
            << dump;
    }
    // Once rebuilt, the disk is sound: a second rebuild has nothing to write.
    EXPECT_TRUE(Plan(*disk, findings).writes.empty());
}

// gtest wants these names unique and made of letters, digits and underscores; SetUp() also names
// each image file after its layout.
INSTANTIATE_TEST_SUITE_P(Layouts, Rebuild,
                         ::testing::ValuesIn(rebuild_disks::EveryLayout()),
                         [](const ::testing::TestParamInfo<Layout>& layout) { return std::string(layout.param.name); });

class RebuildOf : public ::testing::Test {
protected:
    // GTEST_SKIP only returns from this function, not from the test that called it, so each test
    // must ask IsSkipped() before it uses the disk.
    void Make(const Layout& layout) {
        if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools or mtools missing: run tools/setup.sh";
        disk = std::make_unique<BuiltDisk>(layout, testdisk::TempPath(std::string("of-") + layout.name + ".img"));
        findings = disk->Findings();
    }
    // The input goes to the shell in single quotes and so must not contain one itself. A failed
    // ASSERT leaves only this function; the test goes on.
    void Sfdisk(const std::string& arguments, const std::string& input = "") const {
        const std::string command = "echo '" + input + "' | sfdisk -q " + arguments + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::unique_ptr<BuiltDisk> disk;
    std::vector<host::FileSystemFinding> findings;
};

TEST_F(RebuildOf, ASurvivingMbrOnlyGainsTheMissingEntry) {
    Make(rebuild_disks::AlignedLayout());
    if (IsSkipped()) return;
    Sfdisk("--delete '" + disk->Path() + "' 2");
    testdisk::Sector before = testdisk::ReadSectorAt(disk->Path(), 0);
    before[0x10] = 0xC3;  // boot code of the table's own, to be kept
    testdisk::WriteSectorAt(disk->Path(), 0, before);
    const host::RebuildPlan plan = Plan(*disk, findings);
    // The file systems are sound, so the missing entry is the only thing to write, and it lies in
    // sector 0.
    EXPECT_EQ(WrittenSectors(plan), (std::set<uint64_t>{0}));
    EXPECT_EQ(plan.table.added, 1u);
    EXPECT_TRUE(Apply(*disk, plan).Complete());
    const testdisk::Sector after = testdisk::ReadSectorAt(disk->Path(), 0);
    // The boot code takes bytes 0 to 445 and entry 1 bytes 446 to 461, so the first 462 bytes must
    // stay as they were.
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 462, after.begin())) << "code and entry 1 unchanged";
    // The type is byte 4 of an entry, here 462 + 4 = 466. 0x0B is FAT32 addressed by CHS, where
    // 0x0C would be its LBA form.
    EXPECT_EQ(after[462 + 4], 0x0B) << "FAT32 within CHS reach";
    EXPECT_EQ(Partitions(disk->TableDump()).size(), 3u);
}

TEST_F(RebuildOf, AFileSystemInAnExtendedPartitionIsLeftToItsLogicalEntry) {
    Make(rebuild_disks::AlignedLayout());
    if (IsSkipped()) return;
    // Entry 2 made an extended partition around the FAT32 (its logical entry is not there).
    testdisk::Sector table = testdisk::ReadSectorAt(disk->Path(), 0);
    // Byte 446 + 16 + 4 = 466 is the type of entry 2, and 0x0F an extended partition. Only the
    // type changes, so the entry still spans the FAT32.
    table[446 + 16 + 4] = 0x0F;
    testdisk::WriteSectorAt(disk->Path(), 0, table);
    const host::RebuildPlan plan = Plan(*disk, findings);
    EXPECT_EQ(host::PlanRefusalText(plan.refusal), "");
    EXPECT_TRUE(plan.writes.empty());
    ASSERT_EQ(plan.fileSystems[1].notes.size(), 1u);
    EXPECT_EQ(host::NoteText(plan.fileSystems[1].notes[0]),
              "in the extended partition of entry 2, whose logical entries are left as they are");
}

TEST_F(RebuildOf, AnEntryOverlappingAFileSystemRefusesTheRebuild) {
    Make(rebuild_disks::AlignedLayout());
    if (IsSkipped()) return;
    disk->WipeBootSectors(true);
    Sfdisk("--delete '" + disk->Path() + "' 2");
    // Entry 1 now ends at 2,048 + 60,000 - 1 = 62,047, past the start of the file system at
    // 43,008.
    Sfdisk("-N 1 '" + disk->Path() + "'", "start=2048, size=60000");
    const host::RebuildPlan plan = Plan(*disk, findings);
    EXPECT_NE(host::PlanRefusalText(plan.refusal).find("entry 1 (sectors 2,048-62,047) overlaps the file system found at sector 43,008"),
              std::string::npos)
        << host::PlanRefusalText(plan.refusal);
    // The boot sectors are wiped and would need writing, but a refusal over the table holds back
    // these writes too.
    EXPECT_TRUE(plan.writes.empty());
    const host::RebuildOutcome outcome = Apply(*disk, plan);
    EXPECT_EQ(outcome.writes.size(), 0u);
}

TEST_F(RebuildOf, AGptWithItsPrimaryWipedComesBackFromItsBackup) {
    Make(rebuild_disks::GptLayout());
    if (IsSkipped()) return;
    // Kept from before the wipe, to compare with the dump after the rebuild, identifiers included.
    const std::string before = disk->TableDump();
    disk->WipeTable();
    const host::RebuildPlan plan = Plan(*disk, findings);
    EXPECT_EQ(host::TableNoteText(plan.table), "the GPT there has every entry");
    // The protective MBR, the header and the entry sector that holds the two entries (the
    // other 31 are zero, as wiped).
    EXPECT_EQ(WrittenSectors(plan), (std::set<uint64_t>{0, 1, 2}));
    EXPECT_TRUE(Apply(*disk, plan).Complete());
    EXPECT_EQ(disk->TableDump(), before) << "the same GUIDs, entries and usable sectors";
}

TEST_F(RebuildOf, ADiskThatShowsItWasGptGetsANewOne) {
    Make(rebuild_disks::GptLayout());
    if (IsSkipped()) return;
    disk->WipeTable();
    // The backup header's signature survives, its checksum does not.
    const uint64_t last = disk->GetLayout().diskSectors - 1;
    testdisk::Sector backup = testdisk::ReadSectorAt(disk->Path(), last);
    // Bytes 16 to 19 of a GPT header are its CRC32, so the flipped bits make the header invalid
    // while the signature in bytes 0 to 7 stays readable.
    backup[16] ^= 0xFF;
    testdisk::WriteSectorAt(disk->Path(), last, backup);
    const host::RebuildPlan plan = Plan(*disk, findings);
    // The entries can no longer be taken over, but the signature still decides that the new table
    // is a GPT and not an MBR.
    EXPECT_EQ(plan.table.kind, "GPT");
    EXPECT_EQ(host::TableNoteText(plan.table), "a new GPT");
    EXPECT_TRUE(Apply(*disk, plan).Complete());
    const std::string dump = disk->TableDump();
    EXPECT_NE(dump.find("label: gpt"), std::string::npos) << dump;
    const std::vector<std::string> partitions = Partitions(dump);
    ASSERT_EQ(partitions.size(), 3u) << dump;
    // The three partitions adjoin: 2,048 + 8,192 = 10,240 and 10,240 + 81,920 = 92,160. All carry
    // the GUID for basic data.
    EXPECT_EQ(partitions[0], "start=        2048, size=        8192, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(partitions[1], "start=       10240, size=       81920, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(partitions[2], "start=       92160, size=       40960, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(std::system(("sfdisk --verify '" + disk->Path() + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_F(RebuildOf, AFat32PrimaryBootSectorComesBackFromItsBackup) {
    Make(rebuild_disks::DosLayout());
    if (IsSkipped()) return;
    const uint64_t start = disk->GetLayout().parts[2].start;
    const testdisk::Sector original = testdisk::ReadSectorAt(disk->Path(), start);
    testdisk::WriteSectorAt(disk->Path(), start, testdisk::Filled(testdisk::PATTERN));
    const host::RebuildPlan plan = Plan(*disk, findings);
    // The boot sector, and FSInfo whose free count is no longer vouched for.
    EXPECT_EQ(WrittenSectors(plan), (std::set<uint64_t>{start, start + 1, start + 7}));
    EXPECT_TRUE(Apply(*disk, plan).Complete());
    // The sector must come back byte for byte, not merely as one that fsck.fat accepts.
    EXPECT_EQ(testdisk::ReadSectorAt(disk->Path(), start), original);
    ExpectSound(*disk, "dos");
}

TEST_F(RebuildOf, WhatCannotBeWrittenIsSkippedWithAReasonAndTheRestRebuilt) {
    Make(rebuild_disks::DosLayout());
    if (IsSkipped()) return;
    disk->WipeTable();
    disk->WipeBootSectors(false);
    // Both candidates are copied from the geometry before it is reset below; the second differs
    // only in its doubled cluster size, which makes the finding ambiguous.
    findings[0].candidates = {*findings[0].geometry, *findings[0].geometry};
    findings[0].candidates[1].sectorsPerCluster *= 2;
    findings[0].geometry.reset();
    findings[0].refusal.kind = host::RefusalKind::SeveralFit;
    host::FileSystemFinding inside = findings[2];  // a FAT inside the FAT32's data area
    // The FAT32 starts at 48,384, so this one covers sectors 53,384 to 57,383.
    inside.geometry->start += 5000;
    inside.geometry->sectors = 4000;
    findings.push_back(inside);
    host::FileSystemFinding again = findings[1];
    findings.push_back(again);
    const host::RebuildPlan plan = Plan(*disk, findings);
    // Plans keep the order of the findings: 0 is the ambiguous one, 1 and 2 are sound, 3 lies
    // inside 2, and 4 repeats 1.
    ASSERT_EQ(plan.fileSystems.size(), 5u);
    // The inference's reason, carried as it gave it and worded as the stderr line words it.
    EXPECT_EQ(plan.fileSystems[0].skip.reason, host::SkipReason::NotPinnedDown);
    EXPECT_EQ(host::SkipText(plan.fileSystems[0].skip), host::RefusalText(findings[0].refusal, findings[0].candidates));
    EXPECT_EQ(host::SkipText(plan.fileSystems[0].skip).rfind("several geometries fit the FAT and the folders equally: FAT", 0), 0u)
        << host::SkipText(plan.fileSystems[0].skip);
    EXPECT_EQ(host::SkipText(plan.fileSystems[1].skip), "");
    EXPECT_EQ(host::SkipText(plan.fileSystems[2].skip), "");
    EXPECT_NE(host::SkipText(plan.fileSystems[3].skip).find("lie inside the file system at sector 48,384"), std::string::npos)
        << host::SkipText(plan.fileSystems[3].skip);
    EXPECT_NE(host::SkipText(plan.fileSystems[4].skip).find("the same file system"), std::string::npos);
    // Only the two file systems that were not skipped, and the table (-1), may have writes.
    for (const host::SectorWrite& w : plan.writes)
        EXPECT_TRUE(w.fileSystem == 1 || w.fileSystem == 2 || w.fileSystem == -1) << host::WhyText(w);
    EXPECT_TRUE(Apply(*disk, plan).Complete());
    const std::vector<std::string> partitions = Partitions(disk->TableDump());
    // A skipped file system gets no table entry either, so the first entry is that of file system
    // 1, at 8,064. The 19 characters compared are "start=", the 12 columns of the number and the
    // comma.
    ASSERT_EQ(partitions.size(), 2u);
    EXPECT_EQ(partitions[0].substr(0, 19), "start=        8064,");
    std::string log;
    EXPECT_TRUE(disk->Checks(1, log)) << log;
    EXPECT_TRUE(disk->Checks(2, log)) << log;
}

// A disk whose writes fail from the `failAt`th on, or land nowhere.
class FaultyDisk : public host::DiskLayer {
public:
    // The layer below is held by reference and must outlive this object.
    FaultyDisk(host::DiskLayer& below, size_t failAt, bool lose) : below_(below), failAt_(failAt), lose_(lose) {}
    uint64_t SectorCount() const override { return below_.SectorCount(); }
    // Reads pass straight through, so a readback shows what the disk really holds and not what a
    // write claimed.
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override { return below_.Read(lba, count, out); }
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override {
        // Counts calls, not sectors, starting from 1: with failAt 2 the first write goes through,
        // and the second and all later ones return EIO.
        if (++writes_ >= failAt_) return EIO;
        // A lost write reports success, so only reading the sector back can reveal it.
        return lose_ ? 0 : below_.Write(lba, count, in);
    }

private:
    host::DiskLayer& below_;
    size_t failAt_;
    bool lose_;
    size_t writes_ = 0;
};

TEST_F(RebuildOf, AFailedWriteStopsTheRebuildAndALostOneIsCaughtOnReadback) {
    Make(rebuild_disks::BareLayout());
    if (IsSkipped()) return;
    disk->WipeBootSectors(false);
    disk->DamageSecondCopies();
    const host::RebuildPlan plan = Plan(*disk, findings);
    // The boot sector comes last, so a rebuild that stops early leaves it unwritten.
    ASSERT_EQ(plan.writes.size(), 3u) << "two FAT sectors, then the boot sector";
    EXPECT_EQ(host::WhyText(plan.writes.back()), "boot sector");
    host::DiskImage image;
    host::StorageError error;
    ASSERT_TRUE(image.Open(disk->Path(), error) && image.OpenForWriting(error)) << error;

    FaultyDisk failing(image, 2, false);
    const host::RebuildOutcome stopped = host::ApplyRebuild(plan, failing);
    EXPECT_EQ(stopped.failed, 1u);
    EXPECT_EQ(stopped.writes[1].error, EIO);
    EXPECT_FALSE(stopped.writes[2].attempted) << "nothing after a failed write";
    // The sector written before the failure is still read back and verified.
    EXPECT_TRUE(stopped.writes[0].verified);

    // The plan has 3 writes, so the 99th never comes and none of them fails.
    FaultyDisk losing(image, 99, true);
    const host::RebuildOutcome lost = host::ApplyRebuild(plan, losing);
    EXPECT_EQ(lost.failed, 0u);
    // This count depends on the order of the two runs. The same plan went to the same image, so
    // the first of the 3 sectors already holds the planned bytes and matches, although its write
    // was lost this time.
    EXPECT_EQ(lost.mismatched, 2u) << "the first FAT sector did land in the run before";
}

}  // namespace
