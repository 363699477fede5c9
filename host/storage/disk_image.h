// A hard disk of the virtual PC: an image file or a block device, in 512-byte sectors.
// Opened read-only; reopened for writing only when a repair locks the drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/storage/read_ahead.h"

namespace host {

constexpr uint32_t SECTOR_BYTES = 512;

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

class DiskImage {
public:
    DiskImage() = default;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;
    DiskImage(DiskImage&& other) noexcept;
    DiskImage& operator=(DiskImage&& other) noexcept;
    ~DiskImage();

    // Opens `path` read-only; on failure returns false and sets `error`.
    bool Open(const std::string& path, std::string& error);
    // Reopens the disk for writing, exclusively where the system allows it.
    bool OpenForWriting(std::string& error);

    const std::string& Path() const { return path_; }
    uint64_t SectorCount() const { return sectorCount_; }  // a partial last sector is ignored
    bool Writable() const { return writable_; }

    // Whole sectors within the disk only; false on any shortfall.
    bool Read(uint64_t lba, uint32_t count, uint8_t* out);
    bool Write(uint64_t lba, uint32_t count, const uint8_t* in);

    const DiskCounters& Counters() const { return counters_; }
    // While `trace` is set, every read is appended to it; nullptr (the default) stops it.
    void TraceReads(std::vector<DiskRead>* trace) { trace_ = trace; }
    // Large-block read-ahead for sequential reads and prefetch for strided ones (off by
    // default); the bytes every read returns stay the same.
    void UseReadAhead(bool on);
    const ReadAhead* ReadAheadLayer() const { return readAhead_.get(); }

private:
    void Close();

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    uint64_t sectorCount_ = 0;
    DiskCounters counters_;
    std::vector<DiskRead>* trace_ = nullptr;
    std::unique_ptr<ReadAhead> readAhead_;
};

}  // namespace host
