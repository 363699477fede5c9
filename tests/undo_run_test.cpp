// Whole runs of a repair with its undo journal: the journal named and restored to the
// image as it was before the repair, byte for byte; repairs killed with SIGKILL at set
// points (through the test build's fault layers) and then restored; a journal that
// fails partway stops the writing and still restores; a journal damaged in the middle
// restores what lies before the damage; journals of another disk refused; a journal that
// cannot be made stops the run before any write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk_fixture.h"
#include "host/bytes/number_text.h"
#include "host/cli/restore/restore_lines.h"
#include "host/storage/undo_journal.h"
#include "program_run.h"

namespace {

using namespace testdisk;
using program_run::Ended;
using program_run::Folder;
using program_run::HookedQuorvan;
using program_run::Quorvan;

std::vector<std::string> Split(const std::string& words) {
    std::istringstream in(words);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Puts back the sectors in which the image at `path` differs from `image`.
void WriteImage(const std::string& path, const Image& image) {
    for (uint64_t lba : ChangedSectors(image, ReadImage(path))) WriteSectorAt(path, lba, image[lba]);
}

host::Journal ParsedJournal(const std::string& path) {
    const std::string bytes = program_run::ReadFile(path);
    host::Journal journal;
    host::JournalProblem refusal;
    EXPECT_TRUE(host::ParseJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), journal, refusal))
        << host::JournalFaultText(refusal);
    return journal;
}

class UndoRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        Make("undo.img", 16);
        // Two filled sectors in copy 1 and one in copy 2: REPAIR writes three.
        WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
        WriteSectorAt(path, Copy1(6), Filled(FDISK_FILL));
        WriteSectorAt(path, Copy2(9), Filled(FDISK_FILL));
        damaged = ReadImage(path);
        journal = folder / "repair.qvu";
    }
    std::vector<std::string> RepairArgs(const std::vector<std::string>& undoOptions) const {
        std::vector<std::string> args = {"--disk", path, "--bios-chs", "80/16/63"};
        args.insert(args.end(), undoOptions.begin(), undoOptions.end());
        for (const std::string& w : Split(Words("REPAIR"))) args.push_back(w);
        return args;
    }
    Ended Repair(const std::map<std::string, std::string>& env = {}) const {
        return Quorvan(RepairArgs({"--undo", journal}), env);
    }
    // A repair by the test build, with the storage faults of `hook`.
    Ended HookedRepair(const std::string& hook) const {
        return HookedQuorvan(RepairArgs({"--undo", journal}), {{"QUORVAN_TEST_HOOK", hook}});
    }
    Ended Restore(const std::string& disk, bool dryRun = false) const {
        std::vector<std::string> args = {"--restore", journal, "--disk", disk};
        if (dryRun) args.push_back("--dry-run");
        return Quorvan(args);
    }
    std::string JournalNotice() const {
        return "quorvan: undo journal " + journal + " (undo with: quorvan --restore " + journal + " --disk " + path +
               ")\n";
    }

    Folder folder;
    Image damaged;
    std::string journal;
};

TEST_F(UndoRun, RestoringTheJournalGivesBackTheDiskAsBeforeTheRepair) {
    const Ended repair = Repair();
    EXPECT_EQ(repair.code, 0);
    EXPECT_EQ(repair.err, JournalNotice());
    EXPECT_NE(repair.out.find("Sectors repaired:   3 \r\n"), std::string::npos) << repair.out;
    const Image repaired = ReadImage(path);
    ASSERT_EQ(ChangedSectors(damaged, repaired), (std::set<uint64_t>{Copy1(5), Copy1(6), Copy2(9)}));

    const Ended dry = Restore(path, true);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out, "would restore sector " + std::to_string(Copy2(9)) + " (written by the run)\n" +
                           "would restore sector " + std::to_string(Copy1(6)) + " (written by the run)\n" +
                           "would restore sector " + std::to_string(Copy1(5)) + " (written by the run)\n" +
                           "would restore 3 of 3 saved sectors of " + path + "\n");
    EXPECT_EQ(ReadImage(path), repaired) << "a dry run writes nothing";

    const Ended restore = Restore(path);
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(restore.err, "");
    EXPECT_NE(restore.out.find("restored 3 of 3 saved sectors of " + path + "\n"), std::string::npos);
    EXPECT_EQ(ReadImage(path), damaged);
}

TEST_F(UndoRun, ARepairKilledAtAnyPointIsRestored) {
    struct Case {
        const char* hook;
        size_t saves;        // records in the journal when the run died
        host::SaveState last;  // the state of the last of them
        size_t written;      // sectors changed on the disk
    };
    const Case cases[] = {
        {"kill-saved:1", 1, host::SaveState::InFlight, 0},
        {"kill-written:2", 2, host::SaveState::InFlight, 2},
        {"kill-done:2", 2, host::SaveState::Written, 2},
        {"kill-saved:3", 3, host::SaveState::InFlight, 2},
        {"kill-done:3", 3, host::SaveState::Written, 3},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(journal);
        const Ended run = HookedRepair(c.hook);
        EXPECT_EQ(run.signal, SIGKILL) << c.hook;
        EXPECT_EQ(run.out.find("Sectors repaired"), std::string::npos) << c.hook;
        EXPECT_EQ(ChangedSectors(damaged, ReadImage(path)).size(), c.written) << c.hook;
        const host::Journal parsed = ParsedJournal(journal);
        ASSERT_EQ(parsed.saves.size(), c.saves) << c.hook;
        EXPECT_EQ(parsed.saves.back().state, c.last) << c.hook;
        EXPECT_FALSE(parsed.ended) << c.hook;

        const Ended restore = Restore(path);
        EXPECT_EQ(restore.code, 0) << c.hook << ": " << restore.err;
        EXPECT_NE(restore.out.find("the run that wrote the journal did not end"), std::string::npos) << c.hook;
        EXPECT_EQ(ReadImage(path), damaged) << c.hook;
    }
}

TEST_F(UndoRun, AFailedWriteIsToldAndStillRestored) {
    const Ended run = HookedRepair("enospc:2");
    EXPECT_EQ(run.code, 1);  // one of its writes was not made
    EXPECT_NE(run.out.find("Sectors repaired:   2 \r\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, JournalNotice() + "quorvan: 1 of 3 writes to " + path + " failed: sector " +
                           std::to_string(Copy1(6)) + " (No space left on device)\n");
    EXPECT_EQ(ParsedJournal(journal).saves[1].state, host::SaveState::Failed);
    EXPECT_EQ(Restore(path).code, 0);
    EXPECT_EQ(ReadImage(path), damaged);
}

// Write-ahead: a sector is written only once its record is durable. A journal append
// that falls short or whose sync fails stops the writing; the journal is cut back to
// its whole records and restores the disk; the run says why, naming the journal, and
// exits 1.
TEST_F(UndoRun, AJournalThatFailsStopsTheWritingAndStillRestores) {
    struct Case {
        const char* hook;
        const char* why;    // what standard error says of the journal
        size_t saves;       // records left in the journal
        size_t repaired;    // sectors written
    };
    const Case cases[] = {
        {"journal-full:2", "could not be written: its file system is full (No space left on device)", 1, 1},
        {"journal-sync:2", "could not be made durable (Input/output error)", 1, 1},
        {"journal-done:2", "could not be written: its file system is full (No space left on device)", 2, 2},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(journal);
        WriteImage(path, damaged);
        const Ended run = HookedRepair(c.hook);
        EXPECT_EQ(run.code, 1) << c.hook;
        EXPECT_NE(run.out.find("Sectors repaired:   " + std::to_string(c.repaired) + " \r\n"), std::string::npos)
            << c.hook << run.out;
        EXPECT_EQ(ChangedSectors(damaged, ReadImage(path)).size(), c.repaired) << c.hook;
        const std::string told = JournalNotice() + "quorvan: the undo journal " + journal + " " + c.why +
                                 "; writing stopped there, " + std::to_string(3 - c.repaired) +
                                 " of 3 sectors were not written; the " + std::to_string(c.repaired) +
                                 " written are undone with: quorvan --restore " + journal + " --disk " + path + "\n";
        EXPECT_EQ(run.err, told) << c.hook;
        const host::Journal parsed = ParsedJournal(journal);
        EXPECT_EQ(parsed.saves.size(), c.saves) << c.hook;
        EXPECT_FALSE(parsed.damage.Any()) << c.hook << ": " << host::JournalFaultText(parsed.damage);
        EXPECT_FALSE(parsed.tornTail) << c.hook << ": cut back to its last whole record";

        const Ended restore = Restore(path);
        EXPECT_EQ(restore.code, 0) << c.hook << ": " << restore.err;
        EXPECT_EQ(ReadImage(path), damaged) << c.hook;
    }
}

// The journal's last records failing once every sector is written: the last done mark cut
// short, the end record cut short or not made durable (the done marks rest on its sync). The run says so, naming the journal,
// and exits 1; the journal still restores the disk.
TEST_F(UndoRun, AJournalWhoseLastRecordsFailIsToldAndStillRestores) {
    struct Case {
        const char* hook;
        const char* why;
    };
    const Case cases[] = {
        {"journal-done:3", "could not be written: its file system is full (No space left on device)"},
        {"journal-end:1", "could not be written: its file system is full (No space left on device)"},
        {"journal-end-sync:1", "could not be made durable (Input/output error)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(journal);
        WriteImage(path, damaged);
        const Ended run = HookedRepair(c.hook);
        EXPECT_EQ(run.code, 1) << c.hook;
        EXPECT_EQ(ChangedSectors(damaged, ReadImage(path)).size(), 3u) << c.hook;
        EXPECT_EQ(run.err, JournalNotice() + "quorvan: the undo journal " + journal + " " + c.why +
                               " after the last write; all 3 sectors were written and are undone with: quorvan --restore " +
                               journal + " --disk " + path + "\n")
            << c.hook;
        const host::Journal parsed = ParsedJournal(journal);
        EXPECT_EQ(parsed.saves.size(), 3u) << c.hook;
        EXPECT_FALSE(parsed.ended) << c.hook;  // a restore says the run did not end
        const Ended restore = Restore(path);
        EXPECT_EQ(restore.code, 0) << c.hook << ": " << restore.err;
        EXPECT_EQ(ReadImage(path), damaged) << c.hook;
    }
}

TEST_F(UndoRun, AJournalDamagedInTheMiddleRestoresTheRecordsBeforeIt) {
    ASSERT_EQ(Repair().code, 0);
    std::string bytes = program_run::ReadFile(journal);
    // Header, save 1 and its done mark, then a byte inside save 2 (of sector Copy1(6)).
    const size_t second = host::JOURNAL_HEADER_BYTES + host::JOURNAL_SAVE_BYTES + host::JOURNAL_DONE_BYTES;
    bytes[second + 100] = static_cast<char>(bytes[second + 100] ^ 0x40);
    WriteFile(journal, bytes);
    const Image repaired = ReadImage(path);

    const Ended restore = Restore(path);
    EXPECT_EQ(restore.code, 1);
    EXPECT_EQ(restore.out, "restored sector " + std::to_string(Copy1(5)) + " (written by the run)\n" +
                               "restored 1 of 1 saved sectors of " + path + "\n");
    EXPECT_EQ(restore.err, "quorvan: " + journal + " is damaged at byte " + host::Grouped(second) +
                               "; the 1 saves before it were restored, any after it were not\n");
    EXPECT_EQ(ChangedSectors(repaired, ReadImage(path)), std::set<uint64_t>{Copy1(5)});
    EXPECT_EQ(ReadSectorAt(path, Copy1(5)), damaged[Copy1(5)]);
}

// The program users run has no test hooks: neither variable can fail or stop a repair.
TEST_F(UndoRun, TheProgramItselfTakesNoTestHook) {
    const Ended run = Repair({{"QUORVAN_TEST_HOOK", "kill-saved:1"}, {"QUORVAN_TEST_SIGNAL", "INT:write:1"}});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err, JournalNotice());
    EXPECT_NE(run.out.find("Sectors repaired:   3 \r\n"), std::string::npos) << run.out;
    EXPECT_EQ(ParsedJournal(journal).saves.size(), 3u);
}

TEST_F(UndoRun, AJournalOfAnotherDiskIsRefusedAndNothingWritten) {
    ASSERT_EQ(Repair().code, 0);
    struct Case {
        const char* name;
        uint64_t sectors;
        const char* says;
    };
    const Case cases[] = {
        {"another size", FAT_DISK.Total() + 1, "not this disk"},
        {"same size, other sectors", FAT_DISK.Total(), "holds neither what the journal saved nor what the run wrote"},
    };
    for (const Case& c : cases) {
        const std::string other = folder / "other.img";
        std::filesystem::remove(other);
        ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(c.sectors * 512) + " " + other));
        const Image before = ReadImage(other);
        const Ended restore = Restore(other);
        EXPECT_EQ(restore.code, 1) << c.name;
        EXPECT_EQ(restore.out, "") << c.name;
        EXPECT_NE(restore.err.find(c.says), std::string::npos) << c.name << ": " << restore.err;
        EXPECT_EQ(restore.err.find('\n'), restore.err.size() - 1) << c.name;
        EXPECT_EQ(ReadImage(other), before) << c.name;
    }
}

TEST_F(UndoRun, WhatIsNotAJournalFileIsRefusedAtOnce) {
    const std::string fifo = folder / "fifo", dir = folder / "dir";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const Image before = ReadImage(path);
    const std::pair<std::string, std::string> cases[] = {{fifo, "a FIFO"}, {dir, "a directory"}};
    for (const auto& [named, what] : cases) {
        const Ended restore = Quorvan({"--restore", named, "--disk", path});  // a FIFO is never waited on
        EXPECT_EQ(restore.code, 1) << what;
        EXPECT_EQ(restore.out, "") << what;
        EXPECT_EQ(restore.err, "quorvan: " + named + ": " + what + ", not an undo journal\n") << what;
    }
    EXPECT_EQ(ReadImage(path), before);
}

TEST_F(UndoRun, AJournalThatCannotBeMadeStopsTheRunBeforeAnyWrite) {
    // Root writes into a folder without write permission, so it is given /proc instead.
    const std::string locked = folder / "locked";
    std::filesystem::create_directory(locked);
    chmod(locked.c_str(), 0555);
    const std::string readOnly = geteuid() == 0 ? "/proc/quorvan-undo.qvu" : locked + "/undo.qvu";
    ASSERT_TRUE(program_run::Shell("touch " + journal));  // a journal is never overwritten
    for (const std::string& where : {readOnly, journal}) {
        const Ended run = Quorvan(RepairArgs({"--undo", where}));
        EXPECT_EQ(run.code, 1) << where;
        const std::string examined = "Looks like FAT 2: " + std::to_string(fat.fatSize - 1) + " \r\n\r\n";
        ASSERT_GE(run.out.size(), examined.size()) << where;
        EXPECT_EQ(run.out.substr(run.out.size() - examined.size()), examined) << "ends at the lock: " << where;
        EXPECT_EQ(run.err.rfind("quorvan: cannot create the undo journal " + where + ": ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << where;
        EXPECT_EQ(ReadImage(path), damaged) << where;
    }
}

TEST_F(UndoRun, TheJournalGoesToTheCurrentFolderUnlessTheUserSaysNo) {
    const Ended run = Quorvan(RepairArgs({}), {}, folder.Path());
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) made.push_back(entry.path());
    ASSERT_EQ(made.size(), 1u);
    const std::string name = std::filesystem::path(made[0]).filename();
    EXPECT_EQ(name.rfind("quorvan-undo-undo.img-", 0), 0u) << name;
    EXPECT_NE(run.err.find("quorvan: undo journal " + made[0] + " "), std::string::npos) << run.err;
    EXPECT_EQ(ParsedJournal(made[0]).saves.size(), 3u);
    std::filesystem::remove(made[0]);

    WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
    const Ended unjournalled = Quorvan(RepairArgs({"--no-undo"}), {}, folder.Path());
    EXPECT_EQ(unjournalled.code, 0);
    EXPECT_EQ(unjournalled.err, "");
    EXPECT_NE(unjournalled.out.find("Sectors repaired:   1 \r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

// The journal's file name keeps as much of the disk's name as NAME_MAX leaves room for.
TEST_F(UndoRun, ALongDiskNameStillGetsADefaultJournal) {
    const std::string name = std::string(240, 'd') + ".img";
    const std::string disk = folder / name;
    std::filesystem::copy_file(path, disk);
    const Folder here;
    std::vector<std::string> args = RepairArgs({});
    args[1] = disk;
    const Ended run = Quorvan(args, {}, here.Path());
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(here.Path())) made.push_back(entry.path().filename());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_LE(made[0].size(), 255u);
    EXPECT_EQ(made[0].rfind("quorvan-undo-" + name.substr(0, 200), 0), 0u) << made[0];
    EXPECT_EQ(ParsedJournal(here / made[0]).saves.size(), 3u);
}

TEST_F(UndoRun, AMalformedTestHookIsRefusedBeforeAnything) {
    for (const char* hook : {"kill-saved", "kill-saved:0", "explode:1", "eio:x"}) {
        const Ended run = HookedRepair(hook);
        EXPECT_EQ(run.code, 1) << hook;
        EXPECT_EQ(run.out, "") << hook;
        EXPECT_EQ(run.err, std::string("quorvan: QUORVAN_TEST_HOOK: malformed value '") + hook + "' (POINT:N)\n");
    }
    EXPECT_EQ(ReadImage(path), damaged);
}

TEST_F(UndoRun, AScanMakesNoJournal) {
    std::vector<std::string> args = {"--disk", path, "--bios-chs", "80/16/63", "1"};
    const Ended run = Quorvan(args, {}, folder.Path());
    EXPECT_EQ(run.code, 0);
    // Its FAT lies off the default scan's positions: only the hint, no journal notice.
    EXPECT_EQ(run.err, "quorvan: the scan tests four sectors per cylinder, where DOS puts a FAT; --deep examines every "
                       "sector\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
