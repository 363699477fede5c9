// What a path takes up on this machine, to tell whether writing one path could touch
// another: the file under it (by device and inode) and, for a block device, the stretch
// of its whole disk it covers (a partition's, read from sysfs) and the file a loop
// device reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Stretch {
    enum class Kind { File, Disk } kind = Kind::File;
    dev_t device = 0;  // the file's device, or the whole disk's device number
    ino_t inode = 0;   // of a file
    uint64_t start = 0;
    uint64_t end = UINT64_MAX;  // bytes, end not included
};

// Empty when nothing is at `path`.
std::vector<Stretch> FootprintOf(const std::string& path);
// A block device's, read from the sysfs mounted at `sysfs`: its own stretch and those of
// every device under it (a loop device's file, or the block device it reads; the slaves of
// a device-mapper or md device), down to the disks.
std::vector<Stretch> BlockFootprint(dev_t device, const std::string& sysfs = "/sys");

// The names of what lies under a disk or over it: for a block device, its whole disk
// when it is a partition and the file a loop device reads; for a file, every loop
// device that reads it.
struct UnderNames {
    std::vector<std::string> wholeDisks;
    std::vector<std::string> backingFiles;
    std::vector<std::string> loopDevices;
};
UnderNames NamesUnder(const std::string& path, const std::string& sysfs = "/sys");
bool Overlap(const std::vector<Stretch>& a, const std::vector<Stretch>& b);

// The files a disk's storage stack opened, under the disk's name.
struct DiskFiles {
    std::string disk;
    std::vector<std::string> files;
};

// The file of `disks` that writing `path` would overwrite, or "".
std::string FileUnder(const std::string& path, const std::vector<DiskFiles>& disks, std::string& disk);

}  // namespace host
