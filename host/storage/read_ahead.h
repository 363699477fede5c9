// Read-ahead beneath a raw image file or block device: a read that continues where an
// earlier one ended (a deep scan, a second-FAT search, each of a FAT comparison's two
// streams) is served from a block of 128 KiB fetched in one read (zeroed where the file
// has a hole), and the kernel is told the file is read in order. A long read (the deep
// scan's) goes straight into the caller's buffer, its leading hole zeroed. Any other read
// is tried on the page cache alone first (once the cache has held a long run of them,
// only one in a few) and feeds the stride prefetch, which advises only what had to be
// waited for. What a read returns never changes, only how the bytes
// are fetched.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "host/storage/file_holes.h"
#include "host/storage/stride_prefetch.h"

namespace host {

class ReadAhead {
public:
    // A block small enough to stay in the processor's cache while it is served out.
    static constexpr uint32_t BLOCK_BYTES = 128 << 10;
    // A read this long is copied once, from the kernel into the caller's buffer.
    static constexpr uint32_t DIRECT_BYTES = 32 << 10;

    // Reads `length` bytes at `offset` of `fd`, a file of `fileBytes`; `calls` counts the preads.
    bool Read(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out, uint64_t& calls);
    // Drops every block held: the disk has been written.
    void Forget();
    const StridePrefetch& Prefetch() const { return prefetch_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Stream {
        // Allocated on the stream's first sequential read, on a page boundary: the
        // kernel copies into a page-aligned buffer several times faster on some processors.
        std::unique_ptr<uint8_t, Free> block;
        uint64_t blockOffset = 0;
        uint64_t blockLength = 0;    // 0: holds nothing
        bool allZero = false;        // the whole block holds zero bytes
        uint64_t nextOffset = UINT64_MAX;  // where the stream's last read ended
        uint64_t lastUse = 0;
        uint64_t directUntil = 0;    // below this, a block failed: reads go to the file as asked
    };

    static bool Covers(const Stream& s, uint64_t offset, uint32_t length);
    Stream* Holding(uint64_t offset, uint32_t length);
    Stream* Continued(uint64_t offset);
    Stream& LeastRecent();
    bool Fill(Stream& s, int fd, uint64_t fileBytes, uint64_t offset, uint64_t& calls);
    void AdviseSequential(int fd);
    bool ReadDirect(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out, uint64_t& calls);
    bool ReadAsAsked(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out, uint64_t& calls);

    std::array<Stream, 2> streams_;  // the two read streams of a FAT comparison
    uint64_t uses_ = 0;
    bool sequentialAdvised_ = false;  // the kernel was told the file is read in order
    bool cacheReadable_ = true;       // the file can be read from the page cache alone
    // Reads found in the cache in a row; past WARM_READS only one read in PROBE_EVERY is
    // tried on the cache alone first, the others read as they are (a probe costs a little).
    static constexpr uint32_t WARM_READS = 64;
    static constexpr uint32_t PROBE_EVERY = 16;
    uint32_t cachedInRow_ = 0;
    uint32_t sinceProbe_ = 0;
    FileHoles holes_;
    StridePrefetch prefetch_;
};

}  // namespace host
