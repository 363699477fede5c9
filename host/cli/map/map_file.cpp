#include "host/cli/map/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

bool SameFile(const struct stat& a, const std::string& path) {
    struct stat b;
    return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string CannotWrite(const std::string& path) { return "cannot write the disk map " + path + ": " + std::strerror(errno); }

}  // namespace

MapFile::~MapFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool MapFile::Open(const std::string& path, const std::vector<std::string>& disks, std::string& error) {
    struct stat target;
    if (::stat(path.c_str(), &target) == 0)
        for (const std::string& disk : disks)
            if (SameFile(target, disk)) {
                error = "the disk map " + path + " would overwrite the disk " + disk;
                return false;
            }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = CannotWrite(path);
        return false;
    }
    path_ = path;
    return true;
}

bool MapFile::Write(const std::string& svg, std::string& error) {
    size_t done = 0;
    while (done < svg.size()) {
        const ssize_t n = ::write(fd_, svg.data() + done, svg.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool complete = done == svg.size();
    if (!complete) error = CannotWrite(path_);
    if (::close(fd_) != 0 && complete) {
        error = CannotWrite(path_);
        complete = false;
    }
    fd_ = -1;
    return complete;
}

}  // namespace host
