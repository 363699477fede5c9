// Whole runs of --rebuild on disks made with sfdisk, mkfs.fat and mcopy whose tables and
// boot sectors were wiped and whose second FAT copies were damaged: afterwards fsck.fat
// passes, every file reads back with mtools at its partition's offset, sfdisk (and the
// kernel, where it scans loop devices) sees the partitions, and --restore of the journal
// gives back the damaged disk byte for byte, also after a SIGKILL at chosen points.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "disk_fixture.h"
#include "host/bytes/number_text.h"
#include "host/storage/undo_journal.h"
#include "program_run.h"
#include "rebuild_disks.h"

namespace {

using program_run::Ended;
using program_run::Folder;
using program_run::HookedQuorvan;
using program_run::LoopDevice;
using program_run::Quorvan;
using rebuild_disks::BuiltDisk;
using rebuild_disks::FileBytes;
using rebuild_disks::Layout;

// The division drops a partial cylinder, so --bios-chs gets a whole number of them: 80,640 sectors
// / (16 * 63) = 80 gives "80/16/63".
std::string Chs(const Layout& layout) { return std::to_string(layout.diskSectors / (16 * 63)) + "/16/63"; }

// Each test gets its own folder and a disk built intact for its layout. A test that needs the
// injuries calls Damage() itself before it runs the program; the sound-disk test leaves that call
// out.
class RebuildRun : public ::testing::TestWithParam<Layout> {
protected:
    // A skip in SetUp keeps GoogleTest from running the test body, so the bodies and the helpers
    // can use `disk` without a null check.
    void SetUp() override {
        if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools or mtools missing: run tools/setup.sh";
        disk = std::make_unique<BuiltDisk>(GetParam(), folder / "disk.img");
    }
    // The copy is taken last, so `damaged` holds all the injuries together. It is the state that
    // --restore must give back, not the disk as it was first built.
    void Damage() {
        disk->WipeTable();
        disk->WipeBootSectors(true);
        disk->DamageSecondCopies();
        damaged = FileBytes(disk->Path());
    }
    // The command line is put together anew on each call, so a test must change `settle` before it
    // calls Rebuild(). The extra options go in ahead of the closing "1", which stays the last
    // argument.
    std::vector<std::string> Args(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {"--disk", disk->Path(), "--bios-chs", Chs(GetParam()), "--rebuild"};
        if (GetParam().deepScan) args.push_back("--deep");
        if (settle) {
            const std::vector<std::string> settlements = disk->StartSettlements();
            args.insert(args.end(), settlements.begin(), settlements.end());
        }
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("1");
        return args;
    }
    // The test's own folder is passed along as the third argument; the dry run looks there for a
    // journal made under a default name.
    Ended Rebuild(const std::vector<std::string>& extra = {}) const { return Quorvan(Args(extra), {}, folder.Path()); }
    Ended Restore(const std::string& journal) const {
        return Quorvan({"--restore", journal, "--disk", disk->Path()});
    }
    // Both checks are EXPECTs, so one bad file system does not hide the state of the next. `log`
    // is filled by the call and streamed afterwards, which is why each message shows the output of
    // its own check. The index is printed from 1.
    void ExpectRebuilt(const std::string& what) const {
        for (size_t i = 0; i < GetParam().parts.size(); ++i) {
            std::string log;
            EXPECT_TRUE(disk->Checks(i, log)) << what << ", file system " << i + 1 << ":\n" << log;
            EXPECT_TRUE(disk->FilesReadBack(i, log)) << what << ", file system " << i + 1 << ": " << log;
        }
    }
    // Counts the ": start=" marks in the table dump, one for each partition line. The ++at moves
    // past the mark just found; without it find() would return the same place for ever. A dump
    // without the mark gives 0.
    size_t TablePartitions() const {
        const std::string dump = disk->TableDump();
        size_t count = 0;
        for (size_t at = 0; (at = dump.find(": start=", at)) != std::string::npos; ++at) ++count;
        return count;
    }

    // Declared before `disk`, so it is destroyed after it: the image's folder outlives the object
    // that works on the image.
    Folder folder;
    std::unique_ptr<BuiltDisk> disk;
    std::string damaged;
    bool settle = true;  // the runs settle every start, which nothing left on the disk may pin down
};

// The order of the steps matters. The first run fills the journal, the second must find nothing to
// do, and only then is the journal played back. Since the second run writes nothing, the first
// journal still describes the disk it is restored to.
TEST_P(RebuildRun, PutsTheDiskBackAndItsJournalUndoesIt) {
    Damage();
    const std::string journal = folder / "rebuild.qvu";
    const std::string json = folder / "run.json";
    const Ended run = Rebuild({"--undo", journal, "--json", json});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("quorvan: undo journal " + journal), std::string::npos) << run.err;
    ExpectRebuilt(GetParam().name);
    // A layout without a partition table must not gain one, so 0 entries are expected there;
    // otherwise there is one entry for each file system.
    const size_t expectedParts = GetParam().table == rebuild_disks::Table::None ? 0 : GetParam().parts.size();
    EXPECT_EQ(TablePartitions(), expectedParts) << disk->TableDump();

    // One line per file system, and the JSON report names every sector written.
    for (const rebuild_disks::Part& p : GetParam().parts)
        EXPECT_NE(run.err.find(" sectors from sector " + host::Grouped(p.start) + "): wrote "), std::string::npos)
            << run.err;
    const nlohmann::json report = nlohmann::json::parse(program_run::ReadFile(json))["quorvan"]["rebuild"];
    // Sets, so that the report and the comparison of the images can be matched whatever the order
    // of the writes.
    std::set<uint64_t> listed;
    for (const auto& w : report["writes"]) {
        EXPECT_TRUE(w["written"].get<bool>() && w["verified"].get<bool>()) << w.dump();
        listed.insert(w["lba"].get<uint64_t>());
    }
    const std::string rebuilt = FileBytes(disk->Path());
    // The images are compared in steps of 512 bytes, and a sector counts as changed if one byte of
    // it differs. Bytes 1,024 to 1,535, for example, are sector 2.
    std::set<uint64_t> changed;
    for (uint64_t lba = 0; lba * 512 < rebuilt.size(); ++lba)
        if (rebuilt.compare(lba * 512, 512, damaged, lba * 512, 512) != 0) changed.insert(lba);
    // Equality works both ways: a changed sector missing from the report fails, and so does a
    // reported write that left the sector as it was.
    EXPECT_EQ(listed, changed) << "the report lists exactly the sectors that changed";

    // The disk rebuilt is sound: a second rebuild writes nothing.
    const Ended again = Rebuild({"--undo", folder / "again.qvu"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.err.find("wrote"), std::string::npos) << again.err;
    // --undo named this path, yet with no write to undo the file must not even be created.
    EXPECT_FALSE(program_run::Exists(folder / "again.qvu"));

    const Ended restore = Restore(journal);
    EXPECT_EQ(restore.code, 0) << restore.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both disk images on a failure.
    EXPECT_TRUE(FileBytes(disk->Path()) == damaged) << "the damaged disk, byte for byte";
}

// No --undo is given here, so a journal, if one were made, would carry a name of the program's
// choosing. That is why the end of the test goes through the whole folder.
TEST_P(RebuildRun, ADryRunSaysWhatItWouldWriteAndWritesNothing) {
    Damage();
    const Ended run = Rebuild({"--dry-run"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("would write"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("undo journal"), std::string::npos) << run.err;
    EXPECT_TRUE(FileBytes(disk->Path()) == damaged);
    // rfind with position 0 can match only at the start of the name, so npos means that the name
    // does not begin with the prefix.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind("quorvan-undo-", 0), std::string::npos) << "no journal made";
}

// The starts a "not pinned down" line offers ("sector 63 or 0 may be its first").
std::vector<std::string> OfferedStarts(const std::string& line) {
    // `from` is where the 9 characters of "; sector " begin, so from + 9 is the first digit; `to`
    // is the blank after the last start. For "; sector 63 or 0 may be its first" the piece between
    // is "63 or 0", which gives {"63", "0"}. A line without either phrase gives an empty list,
    // which fails the caller's search for the true start.
    const size_t from = line.find("; sector "), to = line.find(" may be its first");
    if (from == std::string::npos || to == std::string::npos) return {};
    std::vector<std::string> starts;
    std::istringstream words(line.substr(from + 9, to - from - 9));
    for (std::string word; words >> word;)
        if (word != "or") {  // "2,048," -> "2048": the list's comma, then the grouping's
            if (word.back() == ',') word.pop_back();
            std::erase(word, ',');
            starts.push_back(word);
        }
    return starts;
}

// With its table and boot sectors gone, a file system whose start only a formatter's habit
// gives (no table entry, FSInfo or GPT half left) gets no boot sector and no table entry;
// its line offers the true start among those that fit and names the option that settles
// it. One whose start the disk pins down (a GPT half left, no room before its FAT) is rebuilt.
TEST_P(RebuildRun, AStartNothingPinsDownIsNotWrittenOnAHabit) {
    Damage();
    // Must come before Rebuild(): Args() would otherwise add the settlements, and no start would
    // be left open.
    settle = false;
    const std::string json = folder / "plan.json";
    const Ended run = Rebuild({"--dry-run", "--json", json});
    ASSERT_EQ(run.code, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(program_run::ReadFile(json))["quorvan"]["rebuild"];
    const nlohmann::json& planned = report["file_systems"];
    for (const host::FileSystemFinding& f : disk->Findings()) {
        const host::FatGeometry& g = *f.geometry;
        // The messages group digits in threes while the JSON holds plain numbers, so the text is
        // searched with Grouped() and the plan with the bare sector.
        const std::string at = "FAT at sector " + host::Grouped(g.FatLba(0));
        SCOPED_TRACE(at);
        // The plan's entry is found by the sector of its first FAT, not by position, so the two
        // lists may differ in order. If there is no such entry, index ends at planned.size(), and
        // the ASSERT stops the test before it is used as a subscript.
        size_t index = 0;
        while (index < planned.size() && planned[index]["fat1"] != g.FatLba(0)) ++index;
        ASSERT_LT(index, planned.size()) << planned.dump();
        size_t writes = 0;
        // The comparison yields 0 or 1, so this counts the planned writes that belong to this file
        // system.
        for (const auto& w : report["writes"]) writes += w["file_system"] == index;
        // The two cases where the disk itself settles the start. With the FAT at sector 1, only
        // sector 0 is left for the boot sector. In a GPT layout the half left over tells it.
        if (GetParam().table == rebuild_disks::Table::Gpt || g.FatLba(0) == 1) {
            EXPECT_TRUE(planned[index]["skipped"].is_null()) << planned[index].dump();
            EXPECT_EQ(planned[index]["start"], g.start);
            EXPECT_GT(writes, 0u);
            continue;
        }
        // The colon right after the number keeps sector 64 from matching a line about sector 641.
        const size_t line = run.err.find(at + ": not rebuilt: its start is not pinned down");
        ASSERT_NE(line, std::string::npos) << run.err;
        // Cut down to this one line, so that the searches below cannot be satisfied by the line of
        // another file system.
        const std::string text = run.err.substr(line, run.err.find('\n', line) - line);
        // The option takes the FAT's sector without grouping, as it would be typed: 2049, not
        // 2,049.
        EXPECT_NE(text.find("settle it with --geometry " + std::to_string(g.FatLba(0)) + ":start=S"), std::string::npos) << text;
        const std::vector<std::string> offered = OfferedStarts(text);
        // The true start has only to be among those offered; neither its place in the list nor the
        // number of other starts is fixed here.
        EXPECT_NE(std::find(offered.begin(), offered.end(), std::to_string(g.start)), offered.end()) << text;
        EXPECT_EQ(writes, 0u) << "no boot sector, FSInfo or FAT of it";
    }
}

// The control for the other tests: Damage() is not called, so a write here would be one made to a
// healthy disk. The journal is named on the command line and must still not appear.
TEST_P(RebuildRun, ASoundDiskGetsNoWriteAndNoJournal) {
    const std::string before = FileBytes(disk->Path());
    const std::string journal = folder / "sound.qvu";
    const Ended run = Rebuild({"--undo", journal});
    ASSERT_EQ(run.code, 0) << run.err;
    size_t sound = 0;
    // One such phrase is expected for each file system, so a file system that the run passed over
    // in silence would make the count too small.
    for (size_t at = 0; (at = run.err.find("sound, nothing to write", at)) != std::string::npos; ++at) ++sound;
    EXPECT_EQ(sound, GetParam().parts.size()) << run.err;
    EXPECT_EQ(run.err.find("wrote"), std::string::npos) << run.err;
    EXPECT_FALSE(program_run::Exists(journal));
    EXPECT_TRUE(FileBytes(disk->Path()) == before);
}

// The layout's name becomes the suffix of the test's name. GoogleTest wants these suffixes unique
// and made of letters, digits and underscores, which a new layout's name must respect.
INSTANTIATE_TEST_SUITE_P(Layouts, RebuildRun,
                         ::testing::ValuesIn(rebuild_disks::EveryLayout()),
                         [](const ::testing::TestParamInfo<Layout>& layout) { return std::string(layout.param.name); });

// For tests tied to one layout, which they choose by calling Make() first; until then `disk` is
// null.
class RebuildRunOf : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this function only, and the test that called it would run on with a
    // null `disk`. That is why each caller checks IsSkipped() right after Make().
    void Make(const Layout& layout) {
        if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools or mtools missing: run tools/setup.sh";
        disk = std::make_unique<BuiltDisk>(layout, folder / "disk.img");
        disk->WipeTable();
        disk->WipeBootSectors(true);
        disk->DamageSecondCopies();
        damaged = FileBytes(disk->Path());
    }
    // Here the starts are always settled and --deep is never added by itself; a test whose layout
    // needs the deep scan passes it in `extra`.
    std::vector<std::string> Args(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {"--disk", disk->Path(), "--bios-chs", Chs(disk->GetLayout()), "--rebuild"};
        const std::vector<std::string> settlements = disk->StartSettlements();
        args.insert(args.end(), settlements.begin(), settlements.end());
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("1");
        return args;
    }
    Ended Rebuild(const std::vector<std::string>& extra) const { return Quorvan(Args(extra), {}, folder.Path()); }
    // With the test build's hook (QUORVAN_TEST_HOOK=`hook`) stopping or failing a write.
    Ended HookedRebuild(const std::vector<std::string>& extra, const std::string& hook) const {
        return HookedQuorvan(Args(extra), {{"QUORVAN_TEST_HOOK", hook}}, folder.Path());
    }
    Folder folder;
    std::unique_ptr<BuiltDisk> disk;
    std::string damaged;
};

// One disk serves all four kill points: each pass ends with a restore that is checked against
// `damaged`, so the next pass starts from the same injuries.
TEST_F(RebuildRunOf, ARebuildKilledAtAnyPointIsRestored) {
    Make(rebuild_disks::DosLayout());
    if (IsSkipped()) return;
    const std::string journal = folder / "killed.qvu";
    for (const char* hook : {"kill-saved:1", "kill-written:3", "kill-done:5", "kill-written:9"}) {
        // Clears away the journal of the pass before, so that each run makes its own and the parse
        // below cannot read an old one.
        std::filesystem::remove(journal);
        const Ended run = HookedRebuild({"--undo", journal}, hook);
        // Shows that the hook really fired. A run that came to its normal end could be restored as
        // well and would prove nothing about a kill.
        EXPECT_EQ(run.signal, SIGKILL) << hook << ": " << run.err;
        // The plan is one batch: every save of it is durable before the first write.
        const std::string bytes = program_run::ReadFile(journal);
        host::Journal parsed;
        host::JournalProblem refusal;
        ASSERT_TRUE(host::ParseJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parsed, refusal))
            << static_cast<int>(refusal.fault);
        // Asked of every kill point, also of the one before the first write: the whole batch must
        // already be in the journal, more saves than the highest write number used above, 9.
        EXPECT_GT(parsed.saves.size(), 9u) << hook;
        if (std::string(hook) == "kill-saved:1") {
            EXPECT_TRUE(FileBytes(disk->Path()) == damaged) << "nothing written yet";
        }
        const Ended restore = Quorvan({"--restore", journal, "--disk", disk->Path()});
        EXPECT_EQ(restore.code, 0) << hook << ": " << restore.err;
        EXPECT_TRUE(FileBytes(disk->Path()) == damaged) << hook;
    }
}

// The third write fails, so the disk is left between its damaged and its rebuilt state, and the
// journal must bring it back from there.
TEST_F(RebuildRunOf, AFailedWriteStopsTheRebuildWhichTheJournalStillUndoes) {
    Make(rebuild_disks::DosLayout());
    if (IsSkipped()) return;
    const std::string journal = folder / "failed.qvu";
    const Ended run = HookedRebuild({"--undo", journal}, "eio:3");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(") failed (Input/output error); nothing after it was written"), std::string::npos)
        << run.err;
    // The partition table was still waiting when the write failed, so its single sector is
    // reported as not written, not passed over in silence.
    EXPECT_NE(run.err.find("partition table (MBR): a new MBR, 3 entries; 1 sector not written"), std::string::npos)
        << run.err;
    // Makes sure that the restore below has something to undo; on an untouched disk it would pass
    // without showing anything.
    EXPECT_FALSE(FileBytes(disk->Path()) == damaged) << "the first two writes landed";
    EXPECT_EQ(Quorvan({"--restore", journal, "--disk", disk->Path()}).code, 0);
    EXPECT_TRUE(FileBytes(disk->Path()) == damaged);
}

// Unlike a failed write, a failed save comes before the batch's first write. The disk must
// therefore be untouched, and the journal cut off at that point must still be accepted by
// --restore.
TEST_F(RebuildRunOf, AJournalThatCannotSaveASectorStopsTheRebuildBeforeIt) {
    Make(rebuild_disks::DosLayout());
    if (IsSkipped()) return;
    const std::string journal = folder / "full.qvu";
    const Ended run = HookedRebuild({"--undo", journal}, "journal-full:3");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("the undo journal failed (No space left on device) before sector "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(", so neither it nor anything after it was written"), std::string::npos) << run.err;
    EXPECT_EQ(Quorvan({"--restore", journal, "--disk", disk->Path()}).code, 0);
    EXPECT_TRUE(FileBytes(disk->Path()) == damaged) << "the batch's saves did not fit, so nothing was written";
}

// The entry runs from 2,048 to 2,048 + 100,000 - 1 = 102,047, and the second file system begins
// inside it, at 43,008. The refusal covers the whole plan, so the first file system, which starts
// where the entry does, is not written either.
TEST_F(RebuildRunOf, ATableEntryOverlappingAFileSystemRefusesAllWrites) {
    Make(rebuild_disks::AlignedLayout());
    if (IsSkipped()) return;
    // One entry from the first file system's start across the second.
    ASSERT_EQ(std::system(("echo 'start=2048, size=100000, type=6' | sfdisk -q '" + disk->Path() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // Taken after sfdisk has written the entry: `damaged` dates from before it and would no longer
    // match the disk.
    const std::string before = FileBytes(disk->Path());
    const std::string journal = folder / "refused.qvu";
    const Ended run = Rebuild({"--deep", "--undo", journal});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("the partition table's entry 1 (sectors 2,048-102,047) overlaps the file system found at "
                           "sector 43,008"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(program_run::Exists(journal));
    EXPECT_TRUE(FileBytes(disk->Path()) == before);
}

TEST_F(RebuildRunOf, ARunThatEndsInARefusalRebuildsNothingAndSaysSo) {
    Make(rebuild_disks::BareLayout());
    if (IsSkipped()) return;
    const Ended run = Rebuild({"--windows-nt"});  // the program refuses to run under Windows NT
    EXPECT_EQ(run.code, 1);
    // The newline is part of the text searched for, so nothing may follow the exit code on that
    // line.
    EXPECT_NE(run.err.find("quorvan: nothing was rebuilt: the run ended with exit code 1\n"), std::string::npos)
        << run.err;
    EXPECT_TRUE(FileBytes(disk->Path()) == damaged);
}

// Permissions do not stop root, so root gets the image through a read-only loop device and any
// other user has the write permission taken away. Either way the program meets a disk it can read
// but not write.
TEST_F(RebuildRunOf, AReadOnlyDiskIsRefusedWithTheWayOut) {
    Make(rebuild_disks::DosLayout());
    if (IsSkipped()) return;
    // Declared outside the branch so that the device lives on until the run is over.
    std::unique_ptr<LoopDevice> loop;
    std::string target = disk->Path();
    if (geteuid() == 0) {
        loop = std::make_unique<LoopDevice>(disk->Path(), true);
        if (loop->Path().empty()) GTEST_SKIP() << "root writes any file; no loop device to make one read-only";
        target = loop->Path();
    } else {
        std::filesystem::permissions(disk->Path(), std::filesystem::perms::owner_read);
    }
    std::vector<std::string> args = {"--disk", target, "--bios-chs", Chs(disk->GetLayout()), "--rebuild", "1"};
    const std::vector<std::string> settlements = disk->StartSettlements();
    // Args() cannot be used, as it names the image itself and not `target`. The settlements go in
    // at the front, which leaves "1" as the last argument.
    args.insert(args.begin(), settlements.begin(), settlements.end());
    const Ended run = Quorvan(args, {}, folder.Path());
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(", so nothing was rebuilt; --recover copies the files out"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("undo journal"), std::string::npos) << "refused before a journal was made";
    // The device is let go before the image behind it is read back.
    loop.reset();
    EXPECT_TRUE(FileBytes(disk->Path()) == damaged);
}

TEST_F(RebuildRunOf, AContainerIsRefusedBeforeTheRun) {
    Make(rebuild_disks::BareLayout());
    if (IsSkipped()) return;
    const std::string qcow = folder / "disk.qcow2";
    if (std::system(("qemu-img convert -O qcow2 '" + disk->Path() + "' '" + qcow + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "qemu-img missing: run tools/setup.sh";
    // Neither a geometry nor a settlement is passed, since the refusal has to come before either
    // could matter.
    const Ended run = Quorvan({"--disk", qcow, "--rebuild", "1"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "") << "refused before the scan";
    EXPECT_NE(run.err.find("is read only, so --rebuild cannot write to it; --recover copies the files out"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; or convert it to a raw image and rebuild that: qemu-img convert -O raw " + qcow + " IMAGE\n"),
              std::string::npos)
        << run.err;
}

// The partitions the kernel finds on `image` through a loop device with partition
// scanning; -1 where it cannot be asked (no root, no loop device, no scan).
int KernelPartitions(const std::string& image) {
    std::string device;
    {
        // -f picks a free device, --show prints its name, -P asks the kernel to scan for
        // partitions and -r attaches the image read only, so that asking cannot change it.
        FILE* pipe = popen(("losetup -f --show -P -r '" + image + "' 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) return -1;
        char line[64] = "";
        if (fgets(line, sizeof line, pipe) != nullptr) device = line;
        pclose(pipe);
    }
    if (device.empty()) return -1;
    // Drops the newline that losetup prints after the name: "/dev/loop7\n" ends up as "loop7" in
    // `name`.
    device.pop_back();
    const std::string name = std::filesystem::path(device).filename().string();
    int count = 0;
    // The partitions may show up a little after losetup returns, so the list is read up to 20
    // times, 50 ms apart, until one is there. An image without partitions takes the full second
    // and gives 0.
    for (int attempt = 0; attempt < 20 && count == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream partitions("/proc/partitions");
        // The added "p" tells partitions from devices: for loop7 it counts loop7p1 but neither
        // loop7 itself nor loop71p1.
        for (std::string word; partitions >> word;) count += word.rfind(name + "p", 0) == 0;
    }
    (void)std::system(("losetup -d " + device).c_str());
    return count;
}

TEST_F(RebuildRunOf, TheKernelSeesThePartitionsAgain) {
    Make(rebuild_disks::AlignedLayout());
    if (IsSkipped()) return;
    const Layout& layout = disk->GetLayout();
    // An undamaged disk of the same layout shows whether the kernel can be asked here at all.
    // Without it, a 0 for the rebuilt disk could mean either a bad table or a kernel that does not
    // scan.
    BuiltDisk reference(layout, folder / "reference.img");
    if (KernelPartitions(reference.Path()) <= 0)
        GTEST_SKIP() << "no loop device with partition scanning here (it needs root and a kernel that scans)";
    // The starting point: with its table wiped, the disk shows no partitions, so those counted
    // after the rebuild come from the table it wrote.
    EXPECT_EQ(KernelPartitions(disk->Path()), 0);
    const Ended run = Rebuild({"--deep", "--undo", folder / "j.qvu"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(KernelPartitions(disk->Path()), static_cast<int>(layout.parts.size()));
}

}  // namespace

namespace {

// Copy 2 with two sectors zeroed where copy 1 holds a file's chain: REPAIR refuses, and
// its hint, instead of TWINFIX (which would cut the file short), names --rebuild, which
// merges the copies entry by entry and leaves the file whole.
TEST(RebuildAfterRefusal, ZeroesInCopy2PointToTheRebuildWhichKeepsTheFile) {
    if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "sfdisk, dosfstools or mtools missing: run tools/setup.sh";
    Folder folder;
    const std::string disk = folder / "disk.img", file = folder / "big.bin", back = folder / "back.bin";
    // 40,320 KiB are 80,640 sectors, the 80/16/63 used below. With clusters of 1 KiB the file
    // takes 2,930 of them, and at 256 entries a sector its chain fills FAT sectors 5 and 6
    // completely.
    ASSERT_TRUE(program_run::Shell("truncate -s 40320K '" + disk + "' && mkfs.fat -F 16 -s 2 -g 16/63 '" + disk +
                                   "' >/dev/null && head -c 3000000 /dev/urandom > '" + file +
                                   "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" + disk + "' '" + file + "' ::BIG.BIN"));
    const testdisk::Sector boot = testdisk::ReadSectorAt(disk, 0);
    // The reserved sectors and the sectors per FAT, each stored as two bytes with the low one
    // first.
    const uint32_t reserved = boot[14] | boot[15] << 8, fatSize = boot[22] | boot[23] << 8;
    // The disk has no partition table and the file system starts at sector 0, so copy 2 begins at
    // reserved + fatSize. The two sectors zeroed hold 2 * 256 = 512 entries, the 512 in the hint
    // expected below.
    for (const uint32_t at : {5u, 6u}) testdisk::WriteSectorAt(disk, reserved + fatSize + at, testdisk::Sector{});
    const std::string chs = "80/16/63";
    // CHS counts sectors from 1, so the FAT at sector `reserved` of the disk is cylinder 0, head
    // 0, sector reserved + 1.
    const std::string where = "0 0 " + std::to_string(reserved + 1) + " " + std::to_string(fatSize);
    std::vector<std::string> args = {"--disk", disk, "--bios-chs", chs, "--no-undo", "1"};
    // Adds an empty argument and reads the next word into it. Reading "repair" reaches the end of
    // the text and ends the loop; a blank after it would add one more, empty argument.
    for (std::istringstream words(where + " repair"); !words.eof();) args.emplace_back(), words >> args.back();
    const Ended repair = Quorvan(args);
    EXPECT_EQ(repair.code, 1);
    EXPECT_NE(repair.err.find("2 bad pairs, whose sectors in copy 2 hold fewer plausible entries than copy 1's (0 "
                              "against 512): TWINFIX would write them over copy 1; --rebuild merges"),
              std::string::npos)
        << repair.err;

    // The boot sector was left in place here, so no start has to be settled on the command line.
    const Ended rebuild =
        Quorvan({"--disk", disk, "--bios-chs", chs, "--deep", "--rebuild", "--undo", folder / "j.qvu", "1"});
    ASSERT_EQ(rebuild.code, 0) << rebuild.err;
    // Exactly the two zeroed sectors are written, which also shows that the refused repair had
    // left them as they were.
    EXPECT_NE(rebuild.err.find("wrote FAT copy 2 (2 sectors)"), std::string::npos) << rebuild.err;
    ASSERT_TRUE(program_run::Shell("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + disk + "' ::BIG.BIN '" + back + "'"));
    EXPECT_TRUE(FileBytes(back) == FileBytes(file)) << "the file whole";
}

}  // namespace
