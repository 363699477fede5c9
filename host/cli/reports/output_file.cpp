/*
 * Writes an output file so that its name shows either the old content or the complete new one.
 * Open first refuses paths that would hit a disk's files or something that is not an earlier
 * output of the same kind, then creates a temporary file in the target's folder. Write fills that
 * file, syncs it and renames it over the target. Write may be called once after a successful Open;
 * without it the destructor removes the temporary file.
 */
#include "host/cli/reports/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/storage/full_transfer.h"

namespace host {

namespace {

// A file that cannot be opened or read counts as not matching, so it is refused and not replaced.
bool OpensWith(const std::string& path, const std::string& opening) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string head(opening.size(), '\0');
    uint64_t calls = 0;
    const bool read = ReadAll(fd, reinterpret_cast<uint8_t*>(head.data()), head.size(), 0, calls) == 0;
    ::close(fd);
    return read && head == opening;
}

// The mode a new file gets from open(2) with 0666: the process's umask taken off.
mode_t NewFileMode() {
    // umask(2) tells the current mask only by setting a new one, so it is set to 0 and put back at
    // once. A mask of 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string OverwriteRefusal(const std::string& what, const std::string& path, const std::vector<DiskFiles>& disks) {
    std::string disk;
    const std::string file = FileUnder(path, disks, disk);
    if (file.empty()) return "";
    if (file == disk) return what + " " + path + " would overwrite the disk " + disk;
    return what + " " + path + " would overwrite " + file + ", a file of the disk " + disk;
}

std::string OutputRefusal(const std::string& what, const std::string& path, const std::vector<DiskFiles>& disks,
                          const std::string& ours, const std::string& opening) {
    if (std::string refusal = OverwriteRefusal(what, path, disks); !refusal.empty()) return refusal;
    struct stat target;
    // lstat does not follow links, so a symbolic link is refused as not a regular file. Any
    // failure here passes for a new file; in Open, a missing folder then surfaces when
    // CreateBeside fails.
    if (::lstat(path.c_str(), &target) != 0) return "";  // a new file
    const std::string why = !S_ISREG(target.st_mode)      ? "is not a regular file"
                            : !OpensWith(path, opening) ? "is not " + ours
                                                        : "";
    if (why.empty()) return "";  // an earlier one, replaced at the end
    return what + " " + path + " exists and " + why + "; nothing was run (name a new file)";
}

// The temporary file shares the target's folder because rename cannot cross file systems:
// out/a.json gets out/.a.json. plus six random characters. mkostemp creates it with mode 0600,
// hence the fchmod. On success the caller owns both the descriptor and the file.
int CreateBeside(const std::string& path, std::string& temporary) {
    const std::filesystem::path target(path);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fchmod(fd, NewFileMode()) != 0) {
        // close and unlink may change errno, which the caller reads for its message.
        const int failed = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        errno = failed;
        return -1;
    }
    temporary = pattern;
    return fd;
}

OutputFile::OutputFile(std::string what, std::string ours, std::string opening)
    : what_(std::move(what)), ours_(std::move(ours)), opening_(std::move(opening)) {}

OutputFile::~OutputFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

bool OutputFile::Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error) {
    error = OutputRefusal(what_, path, disks, ours_, opening_);
    if (!error.empty()) return false;
    // Set before the file is created, as Fail puts it in the message.
    path_ = path;
    fd_ = CreateBeside(path, temporary_);
    if (fd_ < 0) return Fail(error, errno);
    return true;
}

// The first error is the one reported; later steps still close the descriptor. The sync comes
// before the rename so that the final name does not point to data not yet on disk.
bool OutputFile::Write(const std::string& bytes, std::string& error) {
    int failed = WriteStream(fd_, bytes.data(), bytes.size());
    if (failed == 0 && ::fsync(fd_) != 0) failed = errno;
    if (::close(fd_) != 0 && failed == 0) failed = errno;
    fd_ = -1;
    if (failed == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) failed = errno;
    if (failed == 0) return true;
    ::unlink(temporary_.c_str());
    // fd_ is already -1, so Fail only builds the message here; the cleanup was done above.
    return Fail(error, failed);
}

bool OutputFile::Fail(std::string& error, int errnoValue) {
    error = "cannot write " + what_ + " " + path_ + ": " + std::strerror(errnoValue);
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        fd_ = -1;
    }
    return false;
}

}  // namespace host
