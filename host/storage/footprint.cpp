#include "host/storage/footprint.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace host {

namespace {

// The first line of a sysfs file, or "".
std::string SysfsLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Reads sysfs's "8:1" form; `device` is left unchanged when the text does not parse.
bool ParseDevice(const std::string& text, dev_t& device) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(text.c_str(), "%u:%u", &major, &minor) != 2) return false;
    device = makedev(major, minor);
    return true;
}

Stretch FileStretch(const struct stat& st) {
    Stretch s;
    s.kind = Stretch::Kind::File;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}

// The sysfs folder of a block device, and that of its whole disk; false when sysfs has none.
bool SysfsNodes(dev_t device, const std::string& sysfs, std::filesystem::path& node, std::filesystem::path& whole) {
    std::error_code failed;
    // The entry under dev/block is a symbolic link. Resolving it gives the real folder, where a
    // partition lies inside its disk's folder, as sda1 in sda, so the parent is the whole disk.
    node = std::filesystem::canonical(
        sysfs + "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)), failed);
    if (failed) return false;
    whole = std::filesystem::exists(node / "partition") ? node.parent_path() : node;
    return true;
}

}  // namespace

namespace {

constexpr size_t MAX_LAYERS = 64;  // devices followed down from one: more is a loop in sysfs

// One block device: the stretch of its whole disk it covers; the file its loop device reads
// (when that is a block device itself, it goes to `below` instead); the devices under it
// (device-mapper and md list theirs in slaves/).
void OneDevice(dev_t device, const std::string& sysfs, std::vector<Stretch>& stretches, std::vector<dev_t>& below) {
    Stretch disk;
    disk.kind = Stretch::Kind::Disk;
    disk.device = device;
    std::filesystem::path node, whole;
    if (!SysfsNodes(device, sysfs, node, whole)) return stretches.push_back(disk);
    if (whole != node) {
        const uint64_t start = std::strtoull(SysfsLine(node / "start").c_str(), nullptr, 10);
        const uint64_t size = std::strtoull(SysfsLine(node / "size").c_str(), nullptr, 10);
        if (!ParseDevice(SysfsLine(whole / "dev"), disk.device)) return stretches.push_back(disk);
        disk.start = start * 512;  // sysfs counts 512-byte units
        disk.end = (start + size) * 512;
    }
    stretches.push_back(disk);
    const std::string backing = SysfsLine(whole / "loop" / "backing_file");
    struct stat st {};
    if (!backing.empty() && stat(backing.c_str(), &st) == 0) {
        if (S_ISBLK(st.st_mode)) below.push_back(st.st_rdev);
        else stretches.push_back(FileStretch(st));
    }
    for (const std::filesystem::path& folder : {node / "slaves", whole / "slaves"}) {
        std::error_code failed;
        for (const auto& slave : std::filesystem::directory_iterator(folder, failed)) {
            dev_t under = 0;
            if (ParseDevice(SysfsLine(slave.path() / "dev"), under)) below.push_back(under);
        }
    }
}

}  // namespace

// A block device and everything under it, down to the disks and files at the bottom.
std::vector<Stretch> BlockFootprint(dev_t device, const std::string& sysfs) {
    std::vector<Stretch> stretches;
    std::vector<dev_t> pending = {device}, done;
    while (!pending.empty() && done.size() < MAX_LAYERS) {
        const dev_t next = pending.back();
        pending.pop_back();
        if (std::find(done.begin(), done.end(), next) != done.end()) continue;
        done.push_back(next);
        OneDevice(next, sysfs, stretches, pending);
    }
    return stretches;
}

namespace {

bool Meet(const Stretch& a, const Stretch& b) {
    if (a.kind != b.kind || a.device != b.device) return false;
    if (a.kind == Stretch::Kind::File) return a.inode == b.inode;
    // Ranges are half-open: a partition ending at byte 2097152 does not meet one starting there.
    return a.start < b.end && b.start < a.end;
}

}  // namespace

std::vector<Stretch> FootprintOf(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link has its target's footprint; a path that cannot be
    // examined has none and overlaps nothing.
    if (stat(path.c_str(), &st) != 0) return {};
    // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
    if (S_ISBLK(st.st_mode)) return BlockFootprint(st.st_rdev);
    return {FileStretch(st)};
}

bool Overlap(const std::vector<Stretch>& a, const std::vector<Stretch>& b) {
    for (const Stretch& x : a)
        for (const Stretch& y : b)
            if (Meet(x, y)) return true;
    return false;
}

UnderNames NamesUnder(const std::string& path, const std::string& sysfs) {
    UnderNames names;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return names;
    if (S_ISBLK(st.st_mode)) {
        std::filesystem::path node, whole;
        if (!SysfsNodes(st.st_rdev, sysfs, node, whole)) return names;
        if (whole != node) names.wholeDisks.push_back("/dev/" + whole.filename().string());
        const std::string backing = SysfsLine(whole / "loop" / "backing_file");
        if (!backing.empty()) names.backingFiles.push_back(backing);
        return names;
    }
    // For anything but a block device the search runs the other way, through the block devices for
    // loops reading this file. Device and inode are compared, so a different spelling of the path
    // still matches.
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(sysfs + "/block", failed)) {
        const std::string backing = SysfsLine(entry.path() / "loop" / "backing_file");
        struct stat b {};
        if (!backing.empty() && stat(backing.c_str(), &b) == 0 && b.st_dev == st.st_dev && b.st_ino == st.st_ino)
            names.loopDevices.push_back("/dev/" + entry.path().filename().string());
    }
    return names;
}

std::string FileUnder(const std::string& path, const std::vector<DiskFiles>& disks, std::string& disk) {
    const std::vector<Stretch> target = FootprintOf(path);
    if (target.empty()) return "";
    // The first match wins: `disk` is set to its owner and the file's name returned. Without a
    // match `disk` is left untouched.
    for (const DiskFiles& d : disks)
        for (const std::string& file : d.files)
            if (Overlap(target, FootprintOf(file))) return disk = d.disk, file;
    return "";
}

}  // namespace host
