#include "host/cli/reports/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/storage/full_transfer.h"

namespace host {

namespace {

std::string SystemError(const std::string& path) { return path + ": " + std::strerror(errno); }

}  // namespace

JsonFile::~JsonFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::string OverwriteRefusal(const std::string& what, const std::string& path, const std::vector<DiskFiles>& disks) {
    std::string disk;
    const std::string file = FileUnder(path, disks, disk);
    if (file.empty()) return "";
    if (file == disk) return what + " " + path + " would overwrite the disk " + disk;
    return what + " " + path + " would overwrite " + file + ", a file of the disk " + disk;
}

bool JsonFile::Open(const std::string& path, const std::vector<DiskFiles>& disks, std::string& error) {
    error = OverwriteRefusal("the JSON report", path, disks);
    if (!error.empty()) return false;
    // O_NONBLOCK: a FIFO with no reader is refused at once (ENXIO), never waited on.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0 && errno == ENXIO) {
        error = "cannot write the JSON report " + path + ": a FIFO that no program reads";
        return false;
    }
    if (fd_ < 0 || ::fcntl(fd_, F_SETFL, 0) != 0) {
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
