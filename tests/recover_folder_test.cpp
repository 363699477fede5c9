// Where --recover may write: not into a folder that holds something, not onto a file, and
// not onto the disk being read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>

#include "host/cli/recover/recover_folder.h"
#include "program_run.h"

namespace {

// The block device that holds `path`'s file system, from sysfs; empty where there is none.
std::string DeviceOf(const std::string& path) {
    struct stat st;
    // A path that does not exist ends here with an empty string, the same answer as for a file
    // system without a block device.
    if (stat(path.c_str(), &st) != 0) return "";
    // The device number of the file system picks the sysfs entry: major 8, minor 1 opens
    // /sys/dev/block/8:1/uevent. Where there is no such entry the stream fails to open, the loop
    // reads no line and the result is empty.
    std::ifstream uevent("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                         "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVNAME=", 0) == 0) {
            // "DEVNAME=" is eight characters long, so DEVNAME=sda1 gives /dev/sda1.
            const std::string device = "/dev/" + line.substr(8);
            struct stat dev;
            // Sysfs can name a device that has no node in /dev, so the name counts only if a block
            // device is found there.
            return stat(device.c_str(), &dev) == 0 && S_ISBLK(dev.st_mode) ? device : "";
        }
    return "";
}

TEST(RecoverFolder, NewOrEmptyFoldersOnlyAndNeverOnTheDiskRead) {
    program_run::Folder scratch;
    const std::string image = scratch / "disk.img";
    ASSERT_TRUE(program_run::Shell("truncate -s 1M '" + image + "' && mkdir '" + scratch / "empty" + "' '" +
                                   scratch / "full" + "' && touch '" + scratch / "full/x" + "'"));
    // An empty string means the folder is accepted; it need not exist yet, and in the next case
    // neither does its parent.
    EXPECT_EQ(host::RecoverFolderRefusal(scratch / "new", {image}), "");
    EXPECT_EQ(host::RecoverFolderRefusal(scratch / "new/deeper", {image}), "");
    EXPECT_EQ(host::RecoverFolderRefusal(scratch / "empty", {image}), "");
    EXPECT_EQ(host::RecoverFolderRefusal(scratch / "full", {image}),
              "--recover " + scratch / "full" + ": the folder is not empty");
    // The image is both the target and the disk read, and the reason expected is that it is not a
    // folder.
    EXPECT_EQ(host::RecoverFolderRefusal(image, {image}), "--recover " + image + ": not a folder");
    // This comes last because it depends on the machine: a skip here leaves the expectations above
    // already checked.
    const std::string device = DeviceOf(scratch.Path());
    if (device.empty()) GTEST_SKIP() << "the scratch folder lies on no block device of /dev";
    // The same folder was accepted with the image alone, so the refusal comes from the device
    // added to the list.
    EXPECT_EQ(host::RecoverFolderRefusal(scratch / "new", {image, device}),
              "--recover " + scratch / "new" + ": the folder lies on " + device + ", a disk read");
}

// A folder inside a file system mounted from a loop device over the disk image lies on
// that image.
TEST(RecoverFolder, NeverInsideAFileSystemMountedFromTheImageRead) {
    program_run::Folder scratch;
    const std::string image = scratch / "ext4.img";
    const std::string mount = scratch / "mnt";
    if (geteuid() != 0 || !program_run::Shell("command -v mkfs.ext4 >/dev/null"))
        GTEST_SKIP() << "needs root and mkfs.ext4 to mount an image through a loop device";
    ASSERT_TRUE(program_run::Shell("truncate -s 8M '" + image + "' && mkfs.ext4 -q '" + image + "' && mkdir '" +
                                   mount + "'"));
    if (!program_run::Shell("mount -o loop '" + image + "' '" + mount + "' 2>/dev/null"))
        GTEST_SKIP() << "this machine cannot mount an ext4 image through a loop device";
    // Both answers are taken while the image is mounted, since after umount the mount point is a
    // plain folder of the scratch file system again.
    const std::string refusal = host::RecoverFolderRefusal(mount + "/out", {image});
    // A folder beside the image shares the file system that holds it but does not lie on the
    // image, so it is accepted.
    const std::string other = host::RecoverFolderRefusal(scratch / "out", {image});
    program_run::Shell("umount '" + mount + "'");
    EXPECT_EQ(refusal, "--recover " + mount + "/out: the folder lies on " + image + ", a disk read");
    EXPECT_EQ(other, "");
}

// The same image under two loop devices, the second reading the first, the file system
// mounted from the second: the folder still lies on the image.
TEST(RecoverFolder, NeverThroughALoopDeviceOverALoopDevice) {
    program_run::Folder scratch;
    const std::string image = scratch / "ext4.img";
    const std::string mount = scratch / "mnt";
    if (geteuid() != 0 || !program_run::Shell("command -v mkfs.ext4 >/dev/null"))
        GTEST_SKIP() << "needs root and mkfs.ext4 to mount an image through loop devices";
    ASSERT_TRUE(program_run::Shell("truncate -s 8M '" + image + "' && mkfs.ext4 -q '" + image + "' && mkdir '" +
                                   mount + "'"));
    const program_run::LoopDevice lower(image, false);
    if (lower.Path().empty()) GTEST_SKIP() << "no loop device here";
    // Declared after lower, so it is destroyed first, before the device it reads from.
    const program_run::LoopDevice upper(lower.Path(), false);
    ASSERT_FALSE(upper.Path().empty());
    if (!program_run::Shell("mount '" + upper.Path() + "' '" + mount + "' 2>/dev/null"))
        GTEST_SKIP() << "this machine cannot mount an ext4 image";
    const std::string refusal = host::RecoverFolderRefusal(mount + "/out", {image});
    // Either layer may be the disk named as read, and the message gives the one that was passed.
    const std::string byLower = host::RecoverFolderRefusal(mount + "/out", {lower.Path()});
    // The umount has to come before the end of the scope, where both loop devices are destroyed,
    // as a mounted device is still in use.
    program_run::Shell("umount '" + mount + "'");
    EXPECT_EQ(refusal, "--recover " + mount + "/out: the folder lies on " + image + ", a disk read");
    EXPECT_EQ(byLower, "--recover " + mount + "/out: the folder lies on " + lower.Path() + ", a disk read");
}

}  // namespace
