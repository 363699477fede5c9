// No output of a run lands on a part of a disk: --json and --undo refuse any path that
// is a file the storage stack opened (a split raw segment, a VMDK extent, an EWF
// segment) or a block device over one (the same disk, a stretch of it, a loop device
// over its file). And a repair locks what lies under the disk's name as well, so that a
// second name of the same sectors is no way around the lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "disk_fixture.h"
#include "host/storage/footprint.h"
#include "program_run.h"

namespace {

using namespace testdisk;
using program_run::Ended;
using program_run::Folder;
using program_run::LoopDevice;
using program_run::Quorvan;
using program_run::Shell;

std::vector<std::string> Args(const std::vector<std::string>& options, const std::string& words) {
    std::vector<std::string> args = options;
    std::istringstream in(words);
    for (std::string w; in >> w;) args.push_back(w);
    return args;
}

class DiskGuard : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        Make("guard.img", 16);
        WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
        dir = path.substr(0, path.rfind('/'));
    }
    bool Made(const std::string& command) const {
        return Shell("cd '" + dir + "' && { " + command + "; } >/dev/null 2>&1");
    }
    std::string dir;
};

TEST_F(DiskGuard, AnOutputOverAFileOfTheDiskIsRefusedAndTheFileKept) {
    struct Case {
        const char* what;
        const char* command;  // makes the container from guard.img
        const char* disk;
        const char* option;
        const char* output;  // a file the container consists of
    };
    const Case cases[] = {
        {"split raw segment", "split -d -a 3 --numeric-suffixes=1 -b 10M guard.img s.", "s.001", "--json", "s.002"},
        {"split raw segment as the journal", "split -d -a 3 --numeric-suffixes=1 -b 10M guard.img u.", "u.001",
         "--undo", "u.003"},
        {"VMDK flat extent", "qemu-img convert -O vmdk -o subformat=monolithicFlat guard.img v.vmdk", "v.vmdk",
         "--json", "v-flat.vmdk"},
        {"EWF segment", "ewfacquire -u -q -S 10MiB -t e guard.img", "e.E01", "--json", "e.E02"},
    };
    for (const Case& c : cases) {
        if (!Made(c.command)) {
            ADD_FAILURE() << c.what << ": " << c.command;
            continue;
        }
        const std::string disk = dir + "/" + c.disk, output = dir + "/" + c.output;
        const std::string before = program_run::ReadFile(output);
        const std::string option = c.option;
        const Ended run = Quorvan(Args({"--disk", disk, "--bios-chs", "80/16/63", c.option, output}, Words()));
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err, "quorvan: " + std::string(option == "--json" ? "the JSON report " : "the undo journal ") +
                               output + " would overwrite " + output + ", a file of the disk " + disk + "\n")
            << c.what;
        EXPECT_TRUE(program_run::ReadFile(output) == before) << c.what << ": the file changed";
    }
}

// Block devices: a loop device over the disk's file, over a stretch of it, and the
// disk's file under a loop device the run reads.
TEST_F(DiskGuard, AnOutputOnABlockDeviceOverTheDiskIsRefused) {
    const LoopDevice whole(path, false);
    if (whole.Path().empty()) GTEST_SKIP() << "no loop device here (it needs root)";
    const LoopDevice inside(path, false, static_cast<uint64_t>(Copy1(0)) * 512);
    ASSERT_FALSE(inside.Path().empty());
    const Image before = ReadImage(path);
    struct Case {
        std::string disk;
        const char* option;
        std::string output;
        std::string file;  // the file of the disk it lies over
    };
    const Case cases[] = {
        {whole.Path(), "--json", inside.Path(), whole.Path()},
        {path, "--json", whole.Path(), path},
        {path, "--undo", inside.Path(), path},
        {whole.Path(), "--json", path, whole.Path()},
    };
    for (const Case& c : cases) {
        const Ended run = Quorvan(Args({"--disk", c.disk, "--bios-chs", "80/16/63", c.option, c.output}, Words()));
        EXPECT_EQ(run.code, 1) << c.disk << " " << c.output;
        const std::string what = std::string(c.option) == "--json" ? "the JSON report " : "the undo journal ";
        const std::string over = c.file == c.disk ? "the disk " + c.disk : c.file + ", a file of the disk " + c.disk;
        EXPECT_EQ(run.err, "quorvan: " + what + c.output + " would overwrite " + over + "\n") << c.output;
    }
    EXPECT_EQ(ReadImage(path), before);
}

// A repair through one name of the disk while another program holds another name of the
// same sectors (the file under a loop device, the loop device over the file) is refused.
TEST_F(DiskGuard, ARepairLocksWhatLiesUnderTheDisksName) {
    const LoopDevice loop(path, false);
    if (loop.Path().empty()) GTEST_SKIP() << "no loop device here (it needs root)";
    const Image before = ReadImage(path);
    struct Case {
        const char* what;
        std::string held;  // what another program holds
        int flags;
        bool flocked;
        std::string disk;  // the name the repair goes through
    };
    const Case cases[] = {
        {"the file flocked, the repair through its loop device", path, O_RDONLY, true, loop.Path()},
        {"the loop device flocked, the repair through its file", loop.Path(), O_RDONLY, true, path},
        {"the loop device claimed, the repair through its file", loop.Path(), O_RDONLY | O_EXCL, false, path},
    };
    for (const Case& c : cases) {
        const int holder = open(c.held.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(holder, 0) << c.what;
        if (c.flocked) {
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0) << c.what;
        }
        const Ended run = Quorvan(Args({"--disk", c.disk, "--bios-chs", "80/16/63", "--no-undo"}, Words("REPAIR")));
        close(holder);
        EXPECT_NE(run.err.find("the disk could not be opened for writing, nothing was written: " + c.disk +
                               ": in use by another program"),
                  std::string::npos)
            << c.what << ": " << run.err;
        EXPECT_EQ(ReadImage(path), before) << c.what;
    }
    // Held by nobody, the same repair through the loop device writes.
    const Ended free = Quorvan(Args({"--disk", loop.Path(), "--bios-chs", "80/16/63", "--no-undo"}, Words("REPAIR")));
    EXPECT_EQ(free.code, 0) << free.err;
    EXPECT_EQ(ChangedSectors(before, ReadImage(path)), std::set<uint64_t>{Copy1(5)});
}

// A partition, read from a sysfs tree laid out as the kernel's: the stretch of its whole
// disk, which meets the whole disk and its own stretch, never a partition beside it.
TEST(Footprint, APartitionCoversItsStretchOfTheWholeDisk) {
    Folder sysfs;
    const auto put = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(sysfs / name).parent_path());
        std::ofstream(sysfs / name) << text << "\n";
    };
    put("devices/sdb/dev", "8:16");
    put("devices/sdb/sdb1/partition", "1");
    put("devices/sdb/sdb1/start", "2048");
    put("devices/sdb/sdb1/size", "1000");
    put("devices/sdb/sdb2/partition", "2");
    put("devices/sdb/sdb2/start", "3048");
    put("devices/sdb/sdb2/size", "1000");
    std::filesystem::create_directories(sysfs / "dev/block");
    for (const auto& [number, node] : {std::pair{"8:16", "sdb"}, {"8:17", "sdb/sdb1"}, {"8:18", "sdb/sdb2"}})
        std::filesystem::create_directory_symlink(sysfs / ("devices/" + std::string(node)),
                                                  sysfs / ("dev/block/" + std::string(number)));

    const auto sdb = host::BlockFootprint(makedev(8, 16), sysfs.Path());
    const auto sdb1 = host::BlockFootprint(makedev(8, 17), sysfs.Path());
    const auto sdb2 = host::BlockFootprint(makedev(8, 18), sysfs.Path());
    ASSERT_EQ(sdb1.size(), 1u);
    EXPECT_EQ(sdb1[0].kind, host::Stretch::Kind::Disk);
    EXPECT_EQ(sdb1[0].device, makedev(8, 16));
    EXPECT_EQ(sdb1[0].start, 2048u * 512);
    EXPECT_EQ(sdb1[0].end, 3048u * 512);
    EXPECT_TRUE(host::Overlap(sdb, sdb1));
    EXPECT_TRUE(host::Overlap(sdb1, sdb1));
    EXPECT_FALSE(host::Overlap(sdb1, sdb2));
    EXPECT_EQ(host::NamesUnder("/nonexistent", sysfs.Path()).wholeDisks.size(), 0u);
}

// A device-mapper device over a partition of one disk and over a second disk, as sysfs
// lists them in slaves/: its footprint reaches both, and the partition's stretch only.
TEST(Footprint, ADeviceMapperDeviceReachesTheDisksUnderIt) {
    Folder sysfs;
    const auto put = [&](const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(sysfs / name).parent_path());
        std::ofstream(sysfs / name) << text << "\n";
    };
    put("devices/sdb/dev", "8:16");
    put("devices/sdb/sdb1/dev", "8:17");
    put("devices/sdb/sdb1/partition", "1");
    put("devices/sdb/sdb1/start", "2048");
    put("devices/sdb/sdb1/size", "1000");
    put("devices/sdc/dev", "8:32");
    put("devices/sdd/dev", "8:48");
    put("devices/dm-0/dev", "254:0");
    put("devices/md0/dev", "9:0");
    std::filesystem::create_directories(sysfs / "devices/dm-0/slaves");
    std::filesystem::create_directories(sysfs / "devices/md0/slaves");
    std::filesystem::create_directory_symlink(sysfs / "devices/sdb/sdb1", sysfs / "devices/dm-0/slaves/sdb1");
    std::filesystem::create_directory_symlink(sysfs / "devices/md0", sysfs / "devices/dm-0/slaves/md0");
    std::filesystem::create_directory_symlink(sysfs / "devices/sdc", sysfs / "devices/md0/slaves/sdc");
    std::filesystem::create_directory_symlink(sysfs / "devices/dm-0", sysfs / "devices/md0/slaves/dm-0");  // a loop
    std::filesystem::create_directories(sysfs / "dev/block");
    for (const auto& [number, node] : {std::pair{"8:16", "sdb"}, {"8:17", "sdb/sdb1"}, {"8:32", "sdc"}, {"8:48", "sdd"},
                                       {"254:0", "dm-0"}, {"9:0", "md0"}})
        std::filesystem::create_directory_symlink(sysfs / ("devices/" + std::string(node)),
                                                  sysfs / ("dev/block/" + std::string(number)));

    const auto dm = host::BlockFootprint(makedev(254, 0), sysfs.Path());
    EXPECT_EQ(dm.size(), 4u);  // itself, md0, sdb's stretch, sdc
    EXPECT_TRUE(host::Overlap(dm, host::BlockFootprint(makedev(8, 32), sysfs.Path())));
    EXPECT_TRUE(host::Overlap(dm, host::BlockFootprint(makedev(8, 17), sysfs.Path())));
    EXPECT_TRUE(host::Overlap(dm, host::BlockFootprint(makedev(8, 16), sysfs.Path())));
    EXPECT_FALSE(host::Overlap(dm, host::BlockFootprint(makedev(8, 48), sysfs.Path())));
    host::Stretch beyond{host::Stretch::Kind::Disk, makedev(8, 16), 0, 3048u * 512, 4000u * 512};
    EXPECT_FALSE(host::Overlap(dm, {beyond}));  // sdb past its first partition
}

}  // namespace
