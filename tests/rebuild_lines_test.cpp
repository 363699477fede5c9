// What --rebuild says on standard error and in its JSON object, from a plan and its
// outcome: one line for the table and one per file system, writes grouped by why.
#include <gtest/gtest.h>

#include <cerrno>

#include "host/cli/rebuild/rebuild_run.h"
#include "host/cli/reports/rebuild_json.h"

namespace {

// Checks the wording of a rebuild's text lines and JSON object against a report filled in by hand,
// so no disk is needed. The report holds one FAT32 that is rebuilt, one file system that is
// skipped, and an MBR gaining an entry. Planned writes and their outcomes are paired by index, so
// a test changes the result of a write by setting the outcome at the same position.
host::RebuildReport Report(bool dryRun) {
    host::RebuildReport r;
    r.dryRun = dryRun;
    host::FatGeometry g;
    g.type = host::FatType::Fat32;
    g.start = 2048;
    g.sectors = 81920;
    host::FileSystemNote noEntry = host::Note(host::FsNoteKind::NoEntry);
    noEntry.noEntry = host::NoEntryReason::MbrFull;
    host::FileSystemPlan rebuilt;
    rebuilt.fat1Lba = 2080;
    rebuilt.geometry = g;
    rebuilt.notes.push_back(noEntry);
    host::FileSystemPlan skipped;
    skipped.fat1Lba = 9000;
    skipped.skip = host::Skip(host::SkipReason::NotPinnedDown);
    skipped.skip.refusal = {host::RefusalKind::NothingFits, 0, 0, 12000, {}};
    r.plan.fileSystems = {rebuilt, skipped};
    r.plan.table.kind = "MBR";
    r.plan.table.note = host::TableNote::MbrEntriesAdded;
    r.plan.table.added = 1;
    const host::WritePart parts[] = {host::WritePart::FatCopy, host::WritePart::FatCopy, host::WritePart::FatCopy,
                                     host::WritePart::FsInfo, host::WritePart::BootSector};
    // The five writes land on sectors 3,000 to 3,004: three of FAT copy 2, then FSInfo at 3,003
    // and the boot sector at 3,004. The expected texts below name these sectors.
    uint64_t lba = 3000;
    for (const host::WritePart part : parts)
        r.plan.writes.push_back({lba++, {}, part, 0, part == host::WritePart::FatCopy ? 2u : 0u});
    // File system -1 marks a write that belongs to the table; it is the sixth, at index 5.
    r.plan.writes.push_back({0, {}, host::WritePart::Mbr, -1, 0});
    r.outcome.writes.resize(r.plan.writes.size());
    return r;
}

TEST(RebuildLines, ATableLineAndOneLinePerFileSystem) {
    const std::vector<std::string> dry = host::RebuildLines(Report(true));
    ASSERT_EQ(dry.size(), 3u);
    EXPECT_EQ(dry[0], "partition table (MBR): entries added to the MBR there, 1 entry; would write partition table (MBR)");
    EXPECT_EQ(dry[1], "FAT32 at sector 2,080 (81,920 sectors from sector 2,048): would write FAT copy 2 (3 sectors), FSInfo sector, "
                      "boot sector; no partition table entry: the MBR's four are taken");
    EXPECT_EQ(dry[2], "FAT at sector 9,000: not rebuilt: no cluster size and root size fit the FAT's size and the space up to sector 12,000");
}

TEST(RebuildLines, AFailedWriteCountsOnlyWhatWasWrittenAndSaysWhereItStopped) {
    host::RebuildReport r = Report(false);
    for (size_t i = 0; i < 2; ++i) r.outcome.writes[i] = {true, 0, true};
    r.outcome.writes[2] = {true, EIO, false};
    // Of file system 0's five writes two succeeded, so its line counts 3 not written: the failed
    // one, FSInfo and the boot sector. The MBR write comes after them and counts in the table's
    // line.
    r.outcome.failed = 1;
    const std::vector<std::string> lines = host::RebuildLines(r);
    // The table, the two file systems, and a last line for the failure.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "partition table (MBR): entries added to the MBR there, 1 entry; 1 sector not written");
    EXPECT_EQ(lines[1], "FAT32 at sector 2,080 (81,920 sectors from sector 2,048): wrote FAT copy 2 (2 sectors); no partition table "
                        "entry: the MBR's four are taken; 3 sectors not written");
    EXPECT_EQ(lines[3], "the write of sector 3,002 (FAT copy 2) failed (Input/output error); nothing after it was "
                        "written");
    const nlohmann::ordered_json json = host::RebuildJson(r);
    EXPECT_FALSE(json["complete"].get<bool>());
    EXPECT_EQ(json["writes"].size(), 6u);
    EXPECT_EQ(json["writes"][2]["error"], "Input/output error");
    EXPECT_FALSE(json["writes"][3]["written"].get<bool>());
    EXPECT_TRUE(json["writes"][5]["file_system"].is_null());
    EXPECT_EQ(json["file_systems"][1]["skipped"], "no cluster size and root size fit the FAT's size and the space up to sector 12,000");
    EXPECT_TRUE(json["file_systems"][1]["type"].is_null());
}

TEST(RebuildLines, WrittenSectorsReadBackOtherwiseAreNamed) {
    host::RebuildReport r = Report(false);
    for (host::WriteOutcome& w : r.outcome.writes) w = {true, 0, true};
    // Index 4 is the boot sector's write, at 3,000 + 4 = 3,004.
    r.outcome.writes[4].verified = false;
    r.outcome.mismatched = 1;
    const std::vector<std::string> lines = host::RebuildLines(r);
    EXPECT_EQ(lines.back(), "written sectors read back otherwise: 3,004");
    // No write failed here, so the mismatch alone makes the run count as failed.
    EXPECT_TRUE(r.Failed());
}

}  // namespace
