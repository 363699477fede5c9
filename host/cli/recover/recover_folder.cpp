#include "host/cli/recover/recover_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <fstream>

namespace host {

namespace {

// The folder itself where it exists, else the nearest folder above it that does.
std::string ExistingAncestor(std::string path) {
    struct stat st;
    while (!path.empty() && stat(path.c_str(), &st) != 0) {
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    return path.empty() ? "." : path;
}

std::string SysBlock(dev_t device, const std::string& file) {
    std::ifstream in("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) + "/" + file);
    std::string text;
    std::getline(in, text);
    return text;
}

// The device `device` is, the disk it is a partition of, and the file a loop device reads.
bool OnDisk(dev_t device, const std::string& diskPath) {
    struct stat disk;
    if (stat(diskPath.c_str(), &disk) != 0) return false;
    if (S_ISBLK(disk.st_mode)) {
        if (device == disk.st_rdev) return true;
        const std::string whole = SysBlock(device, "../dev");  // a partition's disk
        return !whole.empty() && whole == std::to_string(major(disk.st_rdev)) + ":" + std::to_string(minor(disk.st_rdev));
    }
    const std::string backing = SysBlock(device, "loop/backing_file");
    struct stat file;
    return !backing.empty() && stat(backing.c_str(), &file) == 0 && file.st_dev == disk.st_dev && file.st_ino == disk.st_ino;
}

bool IsEmptyFolder(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
    closedir(dir);
    return empty;
}

}  // namespace

std::string RecoverFolderRefusal(const std::string& folder, const std::vector<std::string>& diskPaths) {
    struct stat st;
    if (lstat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return "--recover " + folder + ": not a folder";
        if (!IsEmptyFolder(folder)) return "--recover " + folder + ": the folder is not empty";
    }
    const std::string existing = ExistingAncestor(folder);
    if (stat(existing.c_str(), &st) != 0) return "--recover " + folder + ": " + std::strerror(errno);
    for (const std::string& disk : diskPaths)
        if (OnDisk(st.st_dev, disk)) return "--recover " + folder + ": the folder lies on " + disk + ", a disk read";
    return "";
}

}  // namespace host
