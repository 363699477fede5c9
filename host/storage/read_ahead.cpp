#include "host/storage/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "host/storage/full_transfer.h"

namespace host {

namespace {

constexpr size_t PAGE_BYTES = 4096;

}  // namespace

bool ReadAhead::Covers(const Stream& s, uint64_t offset, uint32_t length) {
    return s.blockLength > 0 && s.blockOffset <= offset && offset + length <= s.blockOffset + s.blockLength;
}

ReadAhead::Stream* ReadAhead::Holding(uint64_t offset, uint32_t length) {
    for (Stream& s : streams_)
        if (Covers(s, offset, length)) return &s;
    return nullptr;
}

ReadAhead::Stream* ReadAhead::Continued(uint64_t offset) {
    for (Stream& s : streams_)
        if (s.nextOffset == offset) return &s;
    return nullptr;
}

ReadAhead::Stream& ReadAhead::LeastRecent() {
    return streams_[0].lastUse <= streams_[1].lastUse ? streams_[0] : streams_[1];
}

// One block from `offset`, cut at the end of the file, its part in a hole zeroed rather
// than read. The first block tells the kernel that the file is read in order, which
// doubles its own read-ahead, so that a cold device works while the scan does.
bool ReadAhead::Fill(Stream& s, int fd, uint64_t fileBytes, uint64_t offset, uint64_t& calls) {
    if (!s.block) s.block.reset(static_cast<uint8_t*>(std::aligned_alloc(PAGE_BYTES, BLOCK_BYTES)));
    if (!s.block) return false;
    AdviseSequential(fd);
    const uint64_t length = fileBytes - offset < BLOCK_BYTES ? fileBytes - offset : BLOCK_BYTES;
    const uint64_t holeBytes = holes_.HoleBytes(fd, offset, fileBytes);
    const uint64_t zeroed = holeBytes < length ? holeBytes : length;
    s.blockLength = 0;
    if (!s.allZero) std::memset(s.block.get(), 0, zeroed);
    s.allZero = zeroed == BLOCK_BYTES;  // a run of holes needs no zeroing after the first
    if (zeroed < length && ReadAll(fd, s.block.get() + zeroed, length - zeroed, offset + zeroed, calls) != 0)
        return false;
    s.blockOffset = offset;
    s.blockLength = length;
    return true;
}

void ReadAhead::AdviseSequential(int fd) {
    if (sequentialAdvised_) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // only advice: a failure costs speed
    sequentialAdvised_ = true;
}

// Straight into `out`: its part in a hole zeroed, the rest read in one go.
bool ReadAhead::ReadDirect(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out,
                           uint64_t& calls) {
    AdviseSequential(fd);
    const uint64_t holeBytes = holes_.HoleBytes(fd, offset, fileBytes);
    const uint32_t zeroed = holeBytes < length ? static_cast<uint32_t>(holeBytes) : length;
    std::memset(out, 0, zeroed);
    return zeroed == length || ReadAll(fd, out + zeroed, length - zeroed, offset + zeroed, calls) == 0;
}

// As asked, from the page cache alone where it holds the bytes; the prefetch learns
// whether the read had to wait. On a warm stretch a read not tried counts as cached.
bool ReadAhead::ReadAsAsked(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out,
                            uint64_t& calls) {
    const bool probe = cacheReadable_ && (cachedInRow_ < WARM_READS || ++sinceProbe_ % PROBE_EVERY == 0);
    bool cached = !probe;
    if (probe) {
        const CachedRead got = ReadFromCache(fd, out, length, offset, calls);
        cacheReadable_ = got != CachedRead::Unsupported;
        cached = got == CachedRead::Whole;
        cachedInRow_ = cached ? cachedInRow_ + 1 : 0;
    }
    prefetch_.Note(fd, fileBytes, offset, length, cached && cacheReadable_);
    return (probe && cached) || ReadAll(fd, out, length, offset, calls) == 0;
}

bool ReadAhead::Read(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out, uint64_t& calls) {
    Stream* s = Holding(offset, length);
    if (s == nullptr && length >= DIRECT_BYTES) {
        if (!ReadDirect(fd, fileBytes, offset, length, out, calls)) return false;
        s = Continued(offset);
        if (s == nullptr) s = &LeastRecent();
        s->nextOffset = offset + length;
        s->lastUse = ++uses_;
        return true;
    }
    if (s == nullptr && (s = Continued(offset)) != nullptr) {
        // A block that cannot be read whole (a bad sector on a device) is not tried again
        // for its length: the sectors asked for are read on their own.
        if (offset < s->directUntil || !Fill(*s, fd, fileBytes, offset, calls)) {
            if (offset >= s->directUntil) s->directUntil = offset + BLOCK_BYTES;
            s = nullptr;
        } else if (!Covers(*s, offset, length)) {
            s = nullptr;
        }
    }
    if (s != nullptr) {
        std::memcpy(out, s->block.get() + (offset - s->blockOffset), length);
    } else {
        s = Continued(offset);
        if (s == nullptr) {  // a new stream may start here, in place of the older one
            s = &LeastRecent();
            s->directUntil = 0;
        }
        if (!ReadAsAsked(fd, fileBytes, offset, length, out, calls)) return false;
    }
    s->nextOffset = offset + length;
    s->lastUse = ++uses_;
    return true;
}

void ReadAhead::Forget() {
    holes_.Forget();
    for (Stream& s : streams_) {
        s.blockLength = 0;
        s.nextOffset = UINT64_MAX;
        s.directUntil = 0;
    }
}

}  // namespace host
