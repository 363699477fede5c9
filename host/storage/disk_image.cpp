#include "host/storage/disk_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

namespace {

bool SizeOf(int fd, uint64_t& bytes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    if (S_ISBLK(st.st_mode)) return ioctl(fd, BLKGETSIZE64, &bytes) == 0;
    if (!S_ISREG(st.st_mode)) return false;
    bytes = static_cast<uint64_t>(st.st_size);
    return true;
}

// pread/pwrite until `length` bytes have moved or an error or end of file stops them.
template <typename Transfer, typename Buffer>
bool TransferAll(Transfer transfer, int fd, Buffer buffer, size_t length, uint64_t offset,
                 uint64_t& calls) {
    size_t done = 0;
    while (done < length) {
        ++calls;
        const ssize_t n = transfer(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

DiskImage::DiskImage(DiskImage&& other) noexcept { *this = std::move(other); }

DiskImage& DiskImage::operator=(DiskImage&& other) noexcept {
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        writable_ = std::exchange(other.writable_, false);
        sectorCount_ = other.sectorCount_;
        counters_ = other.counters_;
        trace_ = std::exchange(other.trace_, nullptr);
        readAhead_ = std::move(other.readAhead_);
    }
    return *this;
}

DiskImage::~DiskImage() { Close(); }

void DiskImage::UseReadAhead(bool on) {
    if (!on) readAhead_.reset();
    else if (!readAhead_) readAhead_ = std::make_unique<ReadAhead>();
}

void DiskImage::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    writable_ = false;
}

bool DiskImage::Open(const std::string& path, std::string& error) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    uint64_t bytes = 0;
    if (!SizeOf(fd, bytes)) {
        error = path + ": not an image file or block device";
        close(fd);
        return false;
    }
    path_ = path;
    fd_ = fd;
    sectorCount_ = bytes / SECTOR_BYTES;
    return true;
}

bool DiskImage::OpenForWriting(std::string& error) {
    if (writable_) return true;
    // O_EXCL on a block device fails while the system has it mounted.
    struct stat st {};
    const bool block = fstat(fd_, &st) == 0 && S_ISBLK(st.st_mode);
    const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC | (block ? O_EXCL : 0));
    if (fd < 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = path_ + ": in use by another program";
        close(fd);
        return false;
    }
    close(fd_);
    fd_ = fd;
    writable_ = true;
    return true;
}

bool DiskImage::Read(uint64_t lba, uint32_t count, uint8_t* out) {
    if (fd_ < 0 || lba > sectorCount_ || count > sectorCount_ - lba) return false;
    const size_t length = static_cast<size_t>(count) * SECTOR_BYTES;
    counters_.readBytes += length;
    if (trace_ != nullptr) trace_->push_back({lba * SECTOR_BYTES, static_cast<uint32_t>(length)});
    if (readAhead_)
        return readAhead_->Read(fd_, sectorCount_ * SECTOR_BYTES, lba * SECTOR_BYTES, static_cast<uint32_t>(length),
                                out, counters_.readCalls);
    return TransferAll(pread, fd_, out, length, lba * SECTOR_BYTES, counters_.readCalls);
}

bool DiskImage::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    if (!writable_ || lba > sectorCount_ || count > sectorCount_ - lba) return false;
    const size_t length = static_cast<size_t>(count) * SECTOR_BYTES;
    counters_.writeBytes += length;
    if (readAhead_) readAhead_->Forget();
    return TransferAll(pwrite, fd_, in, length, lba * SECTOR_BYTES, counters_.writeCalls);
}

}  // namespace host
