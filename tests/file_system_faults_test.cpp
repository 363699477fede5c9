// Small fixtures, each named by the fault it shows, for what happens after the scan: which
// FAT rows are looked at, which deleted files can be read back, how a file read through
// unreadable sectors is marked, and the exit code of a recovery whose writes failed. The
// file systems are made by mkfs.fat and filled by mtools (tests/support/fat_disks).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "error_print.h"
#include "failing_reads.h"
#include "fat_disks.h"
#include "host/bytes/little_endian.h"
#include "host/cli/notices/finding_line.h"
#include "host/cli/notices/notice_sink.h"
#include "host/cli/recover/file_system_run.h"
#include "host/filesystem/find/inference.h"
#include "host/filesystem/recover/output_folder.h"
#include "host/filesystem/recover/recovery.h"
#include "host/storage/disk_stack.h"
#include "host/cli/rebuild/rebuild_run.h"
#include "program_run.h"
#include "test_support.h"

namespace {

using fat_disks::Layout;

// A FAT16 stick of one sector a cluster, its boot sector wiped: the inference finds it.
const Layout STICK{16, 0, 40960, 1, 1, 512};

struct Stick {
    program_run::Folder folder;
    std::string image = folder / "disk.img";
    fat_disks::StatedFat stated{};

    // Made, with `before` run while its boot sector is still there (mtools needs it).
    bool Make(const std::function<void()>& before = {}) {
        if (!fat_disks::MakeFileSystem(image, STICK)) return false;
        stated = fat_disks::ReadStatedFat(image, 0);
        if (before) before();
        return fat_disks::WipeBootSectors(image, 0, 16);
    }
    // Opens the stick's image as the program does; the refusal, if any, is the failure.
    testing::AssertionResult Open(host::DiskStack& disk) const {
        host::StorageError error;
        if (disk.Open(image, 0, error)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << error;
    }
    // The first cluster and size of the root folder's entry whose 11-byte name is `name`.
    struct Entry {
        uint32_t first = 0;
        uint32_t size = 0;
    };
    std::optional<Entry> RootEntry(const std::string& name) const {
        const uint64_t root = stated.fat1 + 2 * uint64_t{stated.fatSectors};
        const std::string entries = fat_disks::ReadBytes(image, root * 512, stated.rootEntries * 32);
        const size_t at = entries.find(name);
        if (at == std::string::npos) return std::nullopt;
        const auto* bytes = reinterpret_cast<const uint8_t*>(entries.data()) + at;
        return Entry{host::Get16(bytes + 26), host::Get32(bytes + 28)};
    }
    platform::FatRowNote Row() const {
        const int32_t fat1 = static_cast<int32_t>(stated.fat1), size = static_cast<int32_t>(stated.fatSectors);
        return {fat1, fat1 + size, size, size, 0, 0, true, true, platform::LeftOutReason::None};
    }
};

using testing_support::FailingReads;

const host::RecoveredFile* FileNamed(const host::Recovery& r, const std::string& ending) {
    for (const host::RecoveredFile& f : r.files)
        if (f.path.size() >= ending.size() && f.path.compare(f.path.size() - ending.size(), ending.size(), ending) == 0)
            return &f;
    return nullptr;
}

// A deep scan's candidate that the table left out (its copies do not look like a FAT) is
// no FAT row of the report: no file system is sought for it, none said or drawn.
TEST(FileSystemFaults, ARowTheDeepScanLeftOutIsNotInferred) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    host::DiskStack disk;
    ASSERT_TRUE(s.Open(disk));
    host::RunRecord record;
    record.rows = {s.Row(), {30000, 30004, 4, 0, 0, 0, true, false, platform::LeftOutReason::NotFatShaped}};
    host::MachineOptions options;
    options.fileSystems = true;
    host::RunFacts facts;
    program_run::Folder out;
    const std::string said = out / "stderr";
    const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    host::NoticeSink notices(fd);
    EXPECT_TRUE(host::RunFileSystems(&disk, record, options, facts, notices));
    close(fd);
    ASSERT_TRUE(facts.foundFileSystems);
    ASSERT_EQ(facts.foundFileSystems->size(), 1u);
    EXPECT_EQ(facts.foundFileSystems->at(0).fat1Lba, s.stated.fat1);
    EXPECT_EQ(facts.fileSystemRuns.count(30000), 0u);
    EXPECT_EQ(program_run::ReadFile(said).find("sector 30,000"), std::string::npos) << program_run::ReadFile(said);
}

// The same left-out candidate under --rebuild: the rebuild sees only the report's rows, so
// it plans no file system for the candidate and writes nothing for it.
TEST(FileSystemFaults, ARowTheDeepScanLeftOutIsNotRebuilt) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    host::VirtualPc pc;
    testing_support::AttachDisk(pc, s.image);
    host::RunRecord record;
    record.run = platform::RunNote{0x80, 40, 16, 63, true, false, platform::RunMode::Scan, 40 * 16 * 63, false};
    record.rows = {s.Row(), {30000, 30004, 4, 0, 0, 0, true, false, platform::LeftOutReason::NotFatShaped}};
    host::MachineOptions options;
    options.rebuild = true;
    options.dryRun = true;
    options.commandWords = {"1"};
    host::RunFacts facts;
    std::vector<std::string> said;
    host::RebuildAfterRun(pc, record, options, facts, [&](const std::string& line) { said.push_back(line); });
    ASSERT_TRUE(facts.foundFileSystems);
    ASSERT_EQ(facts.foundFileSystems->size(), 1u);
    EXPECT_EQ(facts.foundFileSystems->at(0).fat1Lba, s.stated.fat1);
    for (const std::string& line : said) EXPECT_EQ(line.find("30,000"), std::string::npos) << line;
}

// --recover recovers a file system for every FAT found, or exits 1 and says which and why:
// a deep scan's candidate whose two copies the table left out, a row without a second copy
// or with copies past the disk's end. A lone sector without a twin (a bitmap, data that
// begins F8h FFh FFh) is no FAT found and fails nothing.
TEST(FileSystemFaults, AFatFoundThatNoFileSystemStandsForFailsTheRecovery) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    host::DiskStack disk;
    ASSERT_TRUE(s.Open(disk));
    using platform::LeftOutReason;
    struct Case {
        platform::FatRowNote row;
        const char* says;  // nullptr: nothing, and the recovery succeeds
    };
    const Case cases[] = {
        {{30000, 30004, 4, 0, 0, 0, true, false, LeftOutReason::NotFatShaped},
         "FAT at sector 30,000: no files recovered: the deep scan left it out: most sectors of its two copies (at "
         "sectors 30,000 and 30,004) do not look like a FAT's"},
        {{30000, 30008, 8, 0, 0, 0, true, false, LeftOutReason::InvalidEntries},
         "FAT at sector 30,000: no files recovered: the deep scan left it out: its two copies (at sectors 30,000 and "
         "30,008) begin with entries no FAT of their size can hold"},
        {{30000, 0, 0, 0, 0, 0, false, true, LeftOutReason::None},
         "FAT at sector 30,000: no files recovered: the scan found no second copy of it"},
        {{40000, 40900, 900, 0, 0, 0, true, true, LeftOutReason::None},
         "FAT at sector 40,000: no files recovered: its two copies (at sectors 40,000 and 40,900) run past the disk's end"},
        {{30000, 0, 0, 0, 0, 0, false, false, LeftOutReason::NoSecondCopy}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says == nullptr ? "a lone candidate" : c.says);
        host::RunRecord record;
        record.rows = {s.Row(), c.row};
        host::MachineOptions options;
        program_run::Folder out;
        options.recoverDir = out / "files";
        host::RunFacts facts;
        const std::string said = out / "stderr";
        const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        host::NoticeSink notices(fd);
        const bool recovered = host::RunFileSystems(&disk, record, options, facts, notices);
        close(fd);
        const std::string err = program_run::ReadFile(said);
        EXPECT_EQ(recovered, c.says == nullptr) << err;
        EXPECT_NE(err.find("FAT16 at sector " + std::to_string(s.stated.fat1)), std::string::npos) << err;
        if (c.says != nullptr) EXPECT_NE(err.find("quorvan: " + std::string(c.says) + "\n"), std::string::npos) << err;
        else EXPECT_EQ(err.find("no files recovered"), std::string::npos) << err;
    }
}

// GONE.TXT (seq 1 700: six clusters) was deleted; another file now holds its sixth
// cluster, so its clusters are not all free and it cannot be read back whole.
TEST(FileSystemFaults, ADeletedFileWhoseLastClusterIsTakenAgainIsNotRecovered) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    const auto entry = s.RootEntry("\xE5ONE    TXT");
    ASSERT_TRUE(entry);
    const uint32_t first = entry->first;
    ASSERT_EQ(entry->size, 2692u);  // six clusters of 512 bytes

    const auto recover = [&](const std::string& name) {
        host::DiskStack disk;
        EXPECT_TRUE(s.Open(disk));
        const std::vector<host::FileSystemFinding> found = host::FindFileSystems(disk, {s.Row()});
        EXPECT_TRUE(found.at(0).geometry) << host::FindingLine(found.at(0));
        host::OutputError unmade;
        const std::optional<host::OutputFolder> top = host::OutputFolder::OpenTop(s.folder / name, unmade);
        EXPECT_TRUE(top) << unmade;
        return host::RecoverFiles(disk, found.at(0), *top, {true, {}});
    };
    const std::string gone = std::to_string(s.stated.fat1) + ".deleted/_ONE.TXT";
    const host::Recovery before = recover("before");
    ASSERT_NE(FileNamed(before, gone), nullptr);  // all six clusters free: read back
    EXPECT_EQ(FileNamed(before, gone)->written, 2692u);

    const std::string taken = {'\xFF', '\xFF'};
    for (uint32_t copy = 0; copy < 2; ++copy)
        ASSERT_TRUE(fat_disks::WriteBytes(s.image, (s.stated.fat1 + copy * uint64_t{s.stated.fatSectors}) * 512 +
                                                       2 * (first + 5), taken));
    const host::Recovery after = recover("after");
    EXPECT_EQ(FileNamed(after, gone), nullptr);
}

// The disk, cut short at `sectors`: what lies past it cannot be read at all.
class ShortDisk : public host::DiskLayer {
public:
    ShortDisk(host::DiskLayer& disk, uint64_t sectors) : disk_(disk), sectors_(sectors) {}
    uint64_t SectorCount() const override { return sectors_; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        return lba + count <= sectors_ && disk_.Read(lba, count, out);
    }
    int Write(uint64_t, uint32_t, const uint8_t*) override { return EROFS; }

private:
    host::DiskLayer& disk_;
    uint64_t sectors_;
};

// A disk image cut short inside a file's clusters (FRAGMENT.BIN's second cluster on) gives
// that file no bytes, and the file says why: its clusters lie beyond the disk's end.
TEST(FileSystemFaults, AFileWhoseClustersLieBeyondTheDisksEndIsNotWrittenAndSaysWhy) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    const auto entry = s.RootEntry("FRAGMENTBIN");
    ASSERT_TRUE(entry);
    const uint32_t first = entry->first;
    host::DiskStack whole;
    ASSERT_TRUE(s.Open(whole));
    const std::vector<host::FileSystemFinding> found = host::FindFileSystems(whole, {s.Row()});
    ASSERT_TRUE(found.at(0).geometry) << host::FindingLine(found.at(0));
    ShortDisk cut(whole, found.at(0).geometry->ClusterLba(first) + 1);
    host::OutputError unmade;
    const std::optional<host::OutputFolder> top = host::OutputFolder::OpenTop(s.folder / "out", unmade);
    ASSERT_TRUE(top) << unmade;
    const host::Recovery r = host::RecoverFiles(cut, found.at(0), *top, {false, {}});
    ASSERT_FALSE(r.error.Any()) << "the root folder still reads";
    const host::RecoveredFile* fragment = FileNamed(r, "/FRAGMENT.BIN");
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->error.failure, host::OutputFailure::BeyondDiskEnd);
    EXPECT_EQ(fragment->state, host::FileState::NotWritten);
    EXPECT_LT(fragment->written, 40000u);
    const host::RecoveredFile* early = FileNamed(r, "/SIZE513.BIN");
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(early->error.Any()) << "a file before the cut is written whole: " << early->error;
    EXPECT_EQ(early->written, 513u);
}

// A FAT whose file system is not pinned down is not read at all: nothing is made under the
// folder, and the recovery says why.
TEST(FileSystemFaults, AFileSystemNotPinnedDownIsNotReadAndSaysWhy) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    host::DiskStack disk;
    ASSERT_TRUE(s.Open(disk));
    host::FileSystemFinding unsettled;
    unsettled.fat1Lba = s.stated.fat1;
    host::OutputError unmade;
    const std::optional<host::OutputFolder> top = host::OutputFolder::OpenTop(s.folder / "out", unmade);
    ASSERT_TRUE(top) << unmade;
    const host::Recovery r = host::RecoverFiles(disk, unsettled, *top, {false, {}});
    EXPECT_EQ(r.error.failure, host::UnreadFailure::NotPinnedDown);
    EXPECT_TRUE(r.files.empty());
    EXPECT_TRUE(std::filesystem::is_empty(s.folder / "out"));
}

// A sector of a file that cannot be read comes out as zeros, and the file says so: one far
// from every folder, met when the file is copied, and one close to the root folder, that
// the reader's cache took in with the folder before the file was copied.
TEST(FileSystemFaults, AFileReadThroughAnUnreadableSectorIsMarked) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    uint32_t far = 0, near = 0;
    ASSERT_TRUE(s.Make([&] {
        far = fat_disks::FirstClusterOf(s.image, 0, "::/SIZE70001.BIN");
        near = fat_disks::FirstClusterOf(s.image, 0, "::/SIZE4097.BIN");
    }));
    ASSERT_TRUE(far >= 2 && near >= 2);
    host::DiskStack stack;
    ASSERT_TRUE(s.Open(stack));
    const std::vector<host::FileSystemFinding> found = host::FindFileSystems(stack, {s.Row()});
    ASSERT_TRUE(found.at(0).geometry) << host::FindingLine(found.at(0));
    const host::FatGeometry& g = *found.at(0).geometry;
    ASSERT_LT(g.ClusterLba(near + 1) - g.RootLba(), 128u);  // within the reader's first 64 KiB of the root
    FailingReads disk(stack, {g.ClusterLba(far + 130), g.ClusterLba(near + 1)});  // of 137 and 9 clusters
    host::OutputError unmade;
    const std::optional<host::OutputFolder> top = host::OutputFolder::OpenTop(s.folder / "out", unmade);
    ASSERT_TRUE(top) << unmade;
    const host::Recovery r = host::RecoverFiles(disk, found.at(0), *top, {false, {}});
    for (const char* name : {"/SIZE70001.BIN", "/SIZE4097.BIN"}) {
        const host::RecoveredFile* hurt = FileNamed(r, name);
        ASSERT_NE(hurt, nullptr) << name;
        EXPECT_EQ(hurt->state, host::FileState::Unreadable) << name;
        EXPECT_EQ(hurt->written, hurt->size) << name;
    }
    // Each names the one sector's bytes: the first of cluster 130 of the one, of cluster 1 of the other.
    const uint64_t clusterBytes = uint64_t{g.sectorsPerCluster} * 512;
    using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
    EXPECT_EQ(FileNamed(r, "/SIZE70001.BIN")->unreadableBytes, (Ranges{{130 * clusterBytes, 130 * clusterBytes + 512}}));
    EXPECT_EQ(FileNamed(r, "/SIZE4097.BIN")->unreadableBytes, (Ranges{{clusterBytes, clusterBytes + 512}}));
    const host::RecoveredFile* whole = FileNamed(r, "/SIZE513.BIN");
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->state, host::FileState::Intact);
    EXPECT_EQ(std::count_if(r.files.begin(), r.files.end(),
                            [](const host::RecoveredFile& f) { return f.state != host::FileState::Intact; }),
              2);
}

// Files that could not be written (here: the file size limit of the process) make the
// run a failure, not a success.
TEST(FileSystemFaults, ARecoveryWhoseWritesFailedEndsWithExitCode1) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    Stick s;
    ASSERT_TRUE(s.Make());
    const std::string out = s.folder / "out";
    const program_run::Ended run =
        program_run::QuorvanThroughShell("--deep --recover " + out + " --disk " + s.image + " 1 >/dev/null",
                                         "trap '' XFSZ; ulimit -f 1;");
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("could not be written"), std::string::npos) << run.err;
    // The same run without the limit is a success.
    const program_run::Ended whole = program_run::Quorvan({"--deep", "--recover", s.folder / "out2", "--disk", s.image, "1"});
    EXPECT_EQ(whole.code, 0) << whole.err;
}

// One small file and no subfolder tell no cluster size apart: 1, 2 and 4 sectors all fit.
// Only the FAT's size does: mkfs.fat made its 40 sectors just big enough for 4-sector clusters.
TEST(FileSystemFaults, TheClusterSizeWhoseFatJustHoldsItsClustersWinsATie) {
    program_run::Folder folder;
    const std::string image = folder / "disk.img", file = folder / "HELLO.TXT";
    ASSERT_TRUE(program_run::Shell("truncate -s 20M '" + image + "' && mkfs.fat -F 16 -s 4 '" + image +
                                   "' >/dev/null && echo hello > '" + file + "' && mcopy -i '" + image + "' '" + file +
                                   "' :: && dd if=/dev/zero of='" + image + "' bs=512 count=1 conv=notrunc 2>/dev/null"))
        << "mkfs.fat or mtools missing: run tools/setup.sh";
    host::DiskStack disk;
    host::StorageError error;
    ASSERT_TRUE(disk.Open(image, 0, error)) << error;
    const std::vector<host::FileSystemFinding> found = host::FindFileSystems(disk, {{4, 44, 40, 40, 0, 0, true, true, {}}});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].geometry) << host::FindingLine(found[0]);
    EXPECT_EQ(found[0].geometry->sectorsPerCluster, 4u);
    EXPECT_EQ(found[0].geometry->rootEntries, 512u);
    EXPECT_EQ(found[0].geometry->sectors, 40960u);
}

}  // namespace
