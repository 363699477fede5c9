#include "host/cli/recover/recover_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/filesystem/recover/output_folder.h"
#include "host/storage/footprint.h"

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

bool IsEmptyFolder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool empty = host::IsEmptyFolder(fd);
    close(fd);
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
    // The device the folder's file system lies on (a partition: its stretch of the whole
    // disk; a loop device: also the file it reads) against what each disk is.
    const std::vector<Stretch> folderDevice = BlockFootprint(st.st_dev);
    for (const std::string& disk : diskPaths)
        if (Overlap(folderDevice, FootprintOf(disk))) return "--recover " + folder + ": the folder lies on " + disk + ", a disk read";
    return "";
}

}  // namespace host
