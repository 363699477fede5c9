/*
 * Writes the map to a temporary file and renames it to the wanted path only after writing, fsync
 * and close have all succeeded, so an earlier failure leaves that path untouched. Open has to
 * succeed before Write; fd_ is below 0 whenever nothing is open, which tells Fail and the
 * destructor whether to clean up.
 */
#include "host/cli/map/map_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/cli/map/disk_map.h"
#include "host/cli/reports/json_file.h"
#include "host/storage/full_transfer.h"

namespace host {

MapFile::~MapFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

bool MapFile::Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error) {
    error = OutputRefusal("the disk map", path, disks, "a disk map of quorvan", MAP_OPENING);
    if (!error.empty()) return false;
    path_ = path;
    fd_ = CreateBeside(path, temporary_);
    if (fd_ < 0) return Fail(error, errno);
    return true;
}

bool MapFile::Write(const std::string& svg, std::string& error) {
    int failed = WriteStream(fd_, svg.data(), svg.size());
    if (failed == 0 && ::fsync(fd_) != 0) failed = errno;
    if (::close(fd_) != 0 && failed == 0) failed = errno;
    // Cleared even when close failed, so that neither Fail nor the destructor closes the
    // descriptor again.
    fd_ = -1;
    if (failed == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) failed = errno;
    if (failed == 0) return true;
    ::unlink(temporary_.c_str());
    return Fail(error, failed);
}

bool MapFile::Fail(std::string& error, int errnoValue) {
    error = "cannot write the disk map " + path_ + ": " + std::strerror(errnoValue);
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        fd_ = -1;
    }
    return false;
}

}  // namespace host
