// What the program attaches as a disk: a FIFO or an image without one whole sector is
// refused at once (never waited on), a block device of other than 512-byte sectors is
// refused, and --offset attaches a disk that starts inside a larger file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk_fixture.h"
#include "host/bytes/number_text.h"
#include "program_run.h"

namespace {

using namespace testdisk;
using program_run::Ended;
using program_run::Folder;
using program_run::Quorvan;

// Checks a refused run: exit code 1, nothing on standard output and a single line on standard
// error. `says` need only occur somewhere in that line, so a caller may pass a fragment; `name`
// just labels a failure.
void ExpectRefused(const Ended& run, const std::string& says, const std::string& name) {
    EXPECT_EQ(run.code, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_NE(run.err.find(says), std::string::npos) << name << ": " << run.err;
    EXPECT_EQ(run.err.rfind("quorvan: ", 0), 0u) << name;
    // The first newline must be the last character, so a second line fails and so does a missing
    // final newline. Empty output would pass here, as npos equals 0 - 1 in size_t, but the prefix
    // check above fails on it.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// Nobody opens the FIFO for writing, so a plain blocking open for reading would hang in this test.
TEST(DiskAttach, OddFilesAreRefusedAtOnce) {
    Folder folder;
    const std::string fifo = folder / "fifo", empty = folder / "empty.img", crumb = folder / "crumb.img";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(empty).close();
    std::ofstream(crumb) << std::string(300, 'x');
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Rows cover both ways of naming a disk. Element 1 of `args` is the option's operand, which
    // labels the row's failures.
    const Case cases[] = {
        {{"--disk", fifo, "1"}, fifo + ": a FIFO, not an image file or block device"},
        {{"--ata", "PM=" + fifo, "PM"}, fifo + ": a FIFO, not an image file or block device"},
        {{"--disk", empty, "1"}, empty + ": 0 bytes, not one whole 512-byte sector"},
        {{"--ata", "SS=" + empty, "SS"}, empty + ": 0 bytes, not one whole 512-byte sector"},
        {{"--disk", crumb, "1"}, crumb + ": 300 bytes, not one whole 512-byte sector"},
        {{"--disk", "/dev/null", "1"}, "/dev/null: a character device, not an image file or block device"},
    };
    for (const Case& c : cases) {
        const Ended run = Quorvan(c.args);
        EXPECT_EQ(run.signal, 0) << "ended by a signal, not refused: " << c.args[1];
        ExpectRefused(run, c.says, c.args[1]);
    }
}

TEST(DiskAttach, ABlockDeviceOfOtherSectorsIsRefused) {
    if (geteuid() != 0 || !program_run::Shell("command -v losetup >/dev/null"))
        GTEST_SKIP() << "a loop device with 4096-byte sectors needs root and losetup";
    Folder folder;
    const std::string backing = folder / "backing.img", device = folder / "device";
    ASSERT_TRUE(program_run::Shell("truncate -s 8M " + backing));
    // With --show, losetup prints the name of the device it picked; the redirection keeps that
    // name for the next step.
    if (!program_run::Shell("losetup --sector-size 4096 -f --show " + backing + " > " + device + " 2>/dev/null"))
        GTEST_SKIP() << "no loop device could be set up here";
    std::string loop = program_run::ReadFile(device);
    // Drops the newline after the name, which would otherwise become part of the path.
    loop.pop_back();
    const Ended run = Quorvan({"--disk", loop, "1"});
    // Detached as soon as the run is over; from here on `loop` is only text for the expected
    // message.
    program_run::Shell("losetup -d " + loop);
    ExpectRefused(run, loop + ": its logical sector size is 4,096 bytes; quorvan reads only disks of 512-byte sectors",
                  loop);
}

using program_run::LoopDevice;

class BlockDeviceRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        Make("device.img", 16);
        // One sector is damaged, hence the single repaired sector and the set {Copy1(5)} expected
        // below.
        WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
        // Taken after the damage and before any run: the state a restore must bring back and a
        // refused repair must leave.
        damaged = ReadImage(path);
    }
    // Options come first, then the answer words, split at white space so that each is an argument
    // of its own.
    std::vector<std::string> RepairArgs(const std::string& device, const std::string& journal) const {
        std::vector<std::string> args = {"--disk", device, "--bios-chs", "80/16/63", "--undo", journal};
        std::istringstream in(Words("REPAIR"));
        for (std::string w; in >> w;) args.push_back(w);
        return args;
    }
    Folder folder;
    Image damaged;
};

TEST_F(BlockDeviceRun, ARepairIsUndoneAndAReadOnlyDeviceRefused) {
    {
        // The block ends this device's lifetime before the final comparison and before a read-only
        // device is made over the same file.
        const LoopDevice device(path, false);
        if (device.Path().empty()) GTEST_SKIP() << "loop devices need root and losetup";
        const Ended run = Quorvan(RepairArgs(device.Path(), folder / "j.qvu"));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("Sectors repaired:   1 \r\n"), std::string::npos) << run.out;
        EXPECT_EQ(ChangedSectors(damaged, ReadImage(path)), (std::set<uint64_t>{Copy1(5)}));
        // Run inside the block, while the device's name is still valid.
        const Ended restore = Quorvan({"--restore", folder / "j.qvu", "--disk", device.Path()});
        EXPECT_EQ(restore.code, 0) << restore.err;
    }
    EXPECT_EQ(ReadImage(path), damaged);

    const LoopDevice readOnly(path, true);
    const Ended run = Quorvan(RepairArgs(readOnly.Path(), folder / "k.qvu"));
    EXPECT_EQ(run.code, 1);  // the writes it meant to make were not made
    EXPECT_NE(run.out.find("Sectors repaired:   0 \r\n"), std::string::npos) << run.out;
    // Compared whole, not searched for a fragment, so any further message fails the test.
    EXPECT_EQ(run.err, "quorvan: the disk could not be opened for writing, nothing was written: " + readOnly.Path() +
                           ": a read-only block device\n");
    EXPECT_EQ(ReadImage(path), damaged);
}

class OffsetRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        Make("inner.img", 16);
        WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
        // The same disk behind a header of 1 MiB (2048 sectors) of another pattern.
        outer = folder / "outer.img";
        // The inner image is copied after its damage, so sector n of it is sector 2048 + n here.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a run reads it.
        std::ofstream(outer, std::ios::binary) << std::string(1 << 20, '\x5A') << program_run::ReadFile(path);
    }
    std::vector<std::string> Args(const std::string& disk, const std::vector<std::string>& options,
                                  const std::string& words) const {
        std::vector<std::string> args = {"--disk", disk, "--bios-chs", "80/16/63"};
        // The options go in after --disk, since --offset is refused when no disk precedes it.
        args.insert(args.end(), options.begin(), options.end());
        std::istringstream in(words);
        for (std::string w; in >> w;) args.push_back(w);
        return args;
    }
    Folder folder;
    std::string outer;
};

TEST_F(OffsetRun, ADiskInsideAFileReportsAsTheDiskAlone) {
    for (const std::string& words : {std::string("1"), Words()}) {
        const Ended alone = Quorvan(Args(path, {}, words));
        ASSERT_EQ(alone.code, 0);
        // Four spellings of one place: a bare number counts sectors, and 2048 * 512 = 1,048,576
        // bytes = 1024K = 1M.
        for (const char* offset : {"2048", "1M", "1024K", "1048576B"}) {
            const Ended inside = Quorvan(Args(outer, {"--offset", offset}, words));
            EXPECT_EQ(inside.code, 0) << offset;
            EXPECT_EQ(inside.out, alone.out) << offset << ", words " << words;
            EXPECT_EQ(inside.err, alone.err) << offset;
        }
    }
}

TEST_F(OffsetRun, ARepairInsideAFileWritesOnlyItsSectorsAndIsUndone) {
    const std::string before = program_run::ReadFile(outer);
    const std::string journal = folder / "j.qvu";
    const Ended run = Quorvan(Args(outer, {"--offset", "1M", "--undo", journal}, Words("REPAIR")));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Sectors repaired:   1 \r\n"), std::string::npos) << run.out;
    const Image after = ReadImage(outer);
    // Cutting off the first 2048 sectors numbers the rest as the inner disk does. The file at
    // `path` was not part of this run, so it still serves as the damaged state.
    EXPECT_EQ(ChangedSectors(ReadImage(path), Image(after.begin() + 2048, after.end())), (std::set<uint64_t>{Copy1(5)}));
    EXPECT_EQ(program_run::ReadFile(outer).substr(0, 1 << 20), before.substr(0, 1 << 20)) << "the header stays";
    // The restore gets no --offset, yet the whole outer file must match its earlier bytes.
    EXPECT_EQ(Quorvan({"--restore", journal, "--disk", outer}).code, 0);
    EXPECT_EQ(program_run::ReadFile(outer), before);
}

TEST_F(OffsetRun, OffsetsThatCannotBeUsedAreRefused) {
    // Sectors count from 0, so this number is the first offset past the last sector, the smallest
    // that must be refused as beyond the end.
    const uint64_t sectors = std::filesystem::file_size(outer) / 512;
    struct Case {
        std::vector<std::string> options;
        std::string says;
    };
    // 100B is no whole number of 512-byte sectors, -1 has a sign and 12X an unknown unit. The last
    // row spells out the line from prefix to newline, so it fixes the whole message.
    const Case cases[] = {
        {{"--offset", "100B"}, "malformed offset '100B'"},
        {{"--offset", "-1"}, "malformed offset '-1'"},
        {{"--offset", "12X"}, "malformed offset '12X'"},
        {{"--offset", std::to_string(sectors)},
         "quorvan: cannot open " + outer + ": --offset " + std::to_string(sectors) + " lies at or beyond its end (" +
             host::Grouped(sectors) + " sectors)\n"},
    };
    for (const Case& c : cases) ExpectRefused(Quorvan(Args(outer, c.options, "1")), c.says, c.options[1]);
    // The offset itself would be usable; only its place before --disk is wrong.
    ExpectRefused(Quorvan({"--offset", "1", "--disk", outer, "1"}), "--offset must follow a --disk or --ata", "first");
}

}  // namespace
