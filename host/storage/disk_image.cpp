#include "host/storage/disk_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/storage/footprint.h"
#include "host/storage/full_transfer.h"

namespace host {

namespace {

// The size in bytes of an image file or block device; every number of the report
// counts 512-byte sectors, so a device with other logical sectors is refused.
bool SizeOf(int fd, const struct stat& st, const std::string& path, uint64_t& bytes, StorageError& error) {
    if (!S_ISBLK(st.st_mode)) {
        bytes = static_cast<uint64_t>(st.st_size);
        return true;
    }
    int logical = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ioctl(fd, BLKSSZGET, &logical) != 0) {
        error = SystemError(path);
        return false;
    }
    if (logical != static_cast<int>(SECTOR_BYTES)) {
        error = Failed(StorageFailure::OtherSectorSize, path);
        error.number = static_cast<uint64_t>(logical);
        return false;
    }
    return true;
}

// Why the file opened as `fd` cannot be a disk (None when it can); fills `st` and `bytes`.
StorageError Refusal(int fd, const std::string& path, struct stat& st, uint64_t& bytes) {
    if (fstat(fd, &st) != 0) return SystemError(path);
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        StorageError error = Failed(StorageFailure::NotADisk, path);
        error.mode = st.st_mode;
        return error;
    }
    StorageError error;
    if (!SizeOf(fd, st, path, bytes, error)) return error;
    if (fcntl(fd, F_SETFL, 0) != 0) return SystemError(path);  // blocking reads from here on
    return {};
}

// The disk opened again for writing, through the descriptor held when /proc allows it,
// so a file renamed or replaced since the examination is not the one written.
int ReopenForWriting(int fd, const std::string& path, bool block) {
    const int flags = O_RDWR | O_CLOEXEC | (block ? O_EXCL : 0);  // O_EXCL: refused while mounted
    const int reopened = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
    if (reopened >= 0 || errno != ENOENT) return reopened;
    return open(path.c_str(), flags);
}

bool SameFile(int a, int b) {
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino &&
           sa.st_rdev == sb.st_rdev;
}

// A flock and an OFD write lock over the whole file: either one held by another
// program (QEMU takes OFD locks, others flock) makes the lock fail.
bool LockForWriting(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Locks what lies under the disk's name or over it, so that a repair through another
// name of the same sectors is refused as one through this name is: the whole disk of a
// partition (flock), the file a loop device reads (flock and OFD lock), the loop devices
// over a file (claimed with O_EXCL, which fails while one is mounted or claimed, and
// flock). The descriptors that hold the locks go to `held`; None or why not.
StorageError LockUnderneath(const std::string& path, std::vector<int>& held) {
    const UnderNames names = NamesUnder(path);
    struct Take {
        const std::vector<std::string>& names;
        int flags;
        bool ofd;
    };
    const Take takes[] = {
        {names.wholeDisks, O_RDONLY | O_NONBLOCK, false},
        {names.backingFiles, O_RDWR | O_NONBLOCK, true},
        {names.loopDevices, O_RDONLY | O_NONBLOCK | O_EXCL, false},
    };
    for (const Take& take : takes) {
        for (const std::string& name : take.names) {
            const int fd = open(name.c_str(), take.flags | O_CLOEXEC);
            if (fd < 0 && errno != EBUSY) continue;  // a name this system does not show
            const bool locked = fd >= 0 && (take.ofd ? LockForWriting(fd) : flock(fd, LOCK_EX | LOCK_NB) == 0);
            if (fd >= 0) held.push_back(fd);
            if (!locked) {
                StorageError error = Failed(StorageFailure::InUse, path);
                error.other = name;
                return error;
            }
        }
    }
    return {};
}

// Why the disk reopened as `fd` (held for reading as `held`) must not be written, or None.
StorageError WriteRefusal(int fd, int held, const std::string& path, bool block) {
    int readOnly = 0;
    if (!SameFile(fd, held)) return Failed(StorageFailure::Replaced, path);
    if (block && ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0) return Failed(StorageFailure::ReadOnlyDevice, path);
    if (!LockForWriting(fd)) return Failed(StorageFailure::InUse, path);
    return {};
}

}  // namespace

DiskImage::DiskImage(DiskImage&& other) noexcept { *this = std::move(other); }

DiskImage& DiskImage::operator=(DiskImage&& other) noexcept {
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        underLocks_ = std::exchange(other.underLocks_, {});
        mode_ = other.mode_;
        writable_ = std::exchange(other.writable_, false);
        byteSize_ = other.byteSize_;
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

void DiskImage::ReleaseUnderneath() {
    for (int fd : underLocks_) close(fd);
    underLocks_.clear();
}

void DiskImage::Close() {
    ReleaseUnderneath();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    writable_ = false;
}

bool DiskImage::IsBlockDevice() const { return S_ISBLK(mode_); }

bool DiskImage::Open(const std::string& path, StorageError& error) {
    Close();
    // O_NONBLOCK: a FIFO would otherwise wait in open() for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return error = SystemError(path), false;
    struct stat st {};
    uint64_t bytes = 0;
    error = Refusal(fd, path, st, bytes);
    if (error.Any()) {
        close(fd);
        return false;
    }
    path_ = path;
    fd_ = fd;
    mode_ = st.st_mode;
    byteSize_ = bytes;
    sectorCount_ = bytes / SECTOR_BYTES;
    return true;
}

bool DiskImage::OpenForWriting(StorageError& error) {
    if (writable_) return true;
    const int fd = ReopenForWriting(fd_, path_, IsBlockDevice());
    if (fd < 0) return error = SystemError(path_), false;
    error = WriteRefusal(fd, fd_, path_, IsBlockDevice());
    if (!error.Any()) error = LockUnderneath(path_, underLocks_);
    if (error.Any()) {
        close(fd);
        ReleaseUnderneath();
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
    return ReadAll(fd_, out, length, lba * SECTOR_BYTES, counters_.readCalls) == 0;
}

bool DiskImage::ReadBytes(uint64_t offset, size_t length, uint8_t* out) {
    if (fd_ < 0 || offset > byteSize_ || length > byteSize_ - offset) return false;
    uint64_t calls = 0;
    return ReadAll(fd_, out, length, offset, calls) == 0;
}

int DiskImage::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    if (!writable_) return EBADF;
    if (lba > sectorCount_ || count > sectorCount_ - lba) return ENXIO;
    const size_t length = static_cast<size_t>(count) * SECTOR_BYTES;
    counters_.writeBytes += length;
    if (readAhead_) readAhead_->Forget();
    const int failed = WriteAll(fd_, in, length, lba * SECTOR_BYTES, counters_.writeCalls);
    if (failed != 0) return failed;
    return fdatasync(fd_) == 0 ? 0 : errno;
}

BatchResult DiskImage::WriteBatch(const BatchSector* sectors, size_t count) {
    if (!writable_) return {0, EBADF};
    if (readAhead_) readAhead_->Forget();
    std::vector<uint8_t> run;
    for (size_t i = 0; i < count;) {
        // The sectors from i on that follow each other on the disk, in one write.
        size_t end = i + 1;
        while (end < count && sectors[end].lba == sectors[end - 1].lba + 1) ++end;
        if (sectors[i].lba >= sectorCount_ || end - i > sectorCount_ - sectors[i].lba) return {i, ENXIO};
        run.resize((end - i) * SECTOR_BYTES);
        for (size_t k = i; k < end; ++k) std::memcpy(&run[(k - i) * SECTOR_BYTES], sectors[k].bytes, SECTOR_BYTES);
        counters_.writeBytes += run.size();
        if (const int failed = WriteAll(fd_, run.data(), run.size(), sectors[i].lba * SECTOR_BYTES, counters_.writeCalls))
            return {i, failed};
        i = end;
    }
    return {count, fdatasync(fd_) == 0 ? 0 : errno};
}

}  // namespace host
