// The raw layer: an image file or a block device, in 512-byte sectors. Opened read-only
// without blocking (a FIFO is refused, never waited on); reopened for
// writing only when a repair locks the drive, through the descriptor already held, so
// the file written is the file examined.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/storage/disk_layer.h"
#include "host/storage/read_ahead.h"
#include "host/storage/storage_error.h"

namespace host {

struct DiskCounters {
    uint64_t readCalls = 0;
    uint64_t readBytes = 0;
    uint64_t writeCalls = 0;
    uint64_t writeBytes = 0;
};

// One read as it reached the file: byte offset and length.
struct DiskRead {
    uint64_t offset = 0;
    uint32_t length = 0;
};

class DiskImage : public DiskLayer {
public:
    DiskImage() = default;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;
    DiskImage(DiskImage&& other) noexcept;
    DiskImage& operator=(DiskImage&& other) noexcept;
    ~DiskImage() override;

    // Opens `path` read-only; on failure returns false and says why in `error`.
    bool Open(const std::string& path, StorageError& error);
    // Reopens the disk for writing, exclusively where the system allows it, and takes
    // a flock and an OFD lock on it, and locks on what lies under its name (another name
    // of the same sectors); refused while another program holds any.
    bool OpenForWriting(StorageError& error);

    const std::string& Path() const { return path_; }
    uint64_t SectorCount() const override { return sectorCount_; }  // a partial last sector is ignored
    bool Writable() const { return writable_; }
    bool IsBlockDevice() const;

    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override;
    // Writes and then syncs the data (fdatasync): 0 only when both succeeded.
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;
    // Writes every sector (a run of neighbouring ones in one call), then syncs once.
    BatchResult WriteBatch(const BatchSector* sectors, size_t count) override;
    // Reads `length` bytes at byte `offset`, for the container probe; false on a shortfall.
    bool ReadBytes(uint64_t offset, size_t length, uint8_t* out);
    uint64_t ByteSize() const { return byteSize_; }

    const DiskCounters& Counters() const { return counters_; }
    // While `trace` is set, every read is appended to it; nullptr (the default) stops it.
    void TraceReads(std::vector<DiskRead>* trace) { trace_ = trace; }
    // Large-block read-ahead for sequential reads and prefetch for strided ones (off by
    // default); the bytes every read returns stay the same.
    void UseReadAhead(bool on);
    // The prefetch of the read-ahead, for its figures; nullptr without read-ahead.
    const StridePrefetch* Prefetch() const { return readAhead_ ? &readAhead_->Prefetch() : nullptr; }

private:
    void Close();
    void ReleaseUnderneath();

    std::string path_;
    int fd_ = -1;
    std::vector<int> underLocks_;  // what holds the locks under the disk's name
    mode_t mode_ = 0;
    bool writable_ = false;
    uint64_t byteSize_ = 0;
    uint64_t sectorCount_ = 0;
    DiskCounters counters_;
    std::vector<DiskRead>* trace_ = nullptr;
    std::unique_ptr<ReadAhead> readAhead_;
};

}  // namespace host
