#include "host/cli/reports/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/storage/full_transfer.h"

namespace host {

namespace {

bool SameFile(const struct stat& a, const std::string& path) {
    struct stat b;
    return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

}  // namespace

JsonFile::~JsonFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool JsonFile::Open(const std::string& path, const std::vector<std::string>& disks, std::string& error) {
    struct stat target;
    if (::stat(path.c_str(), &target) == 0)
        for (const std::string& disk : disks)
            if (SameFile(target, disk)) {
                error = "the JSON report " + path + " would overwrite the disk " + disk;
                return false;
            }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = "cannot write the JSON report " + SystemError(path);
        return false;
    }
    path_ = path;
    return true;
}

bool JsonFile::Write(const nlohmann::ordered_json& document, std::string& error) {
    const std::string text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    const int failed = WriteStream(fd_, text.data(), text.size());
    const bool complete = failed == 0;
    if (!complete) error = "cannot write the JSON report " + path_ + ": " + std::strerror(failed);
    if (::close(fd_) != 0 && complete) {
        error = "cannot write the JSON report " + SystemError(path_);
        fd_ = -1;
        return false;
    }
    fd_ = -1;
    return complete;
}

}  // namespace host
