#include "host/storage/read_ahead.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr size_t PAGE_BYTES = 4096;

// What the page cache already holds from `offset` on, read without waiting for the
// device; returns the bytes read (0 where the system cannot tell).
uint64_t ReadCachedPart(int fd, uint8_t* out, uint64_t length, uint64_t offset, uint64_t& calls) {
    iovec part{out, length};
    ++calls;
    const ssize_t n = preadv2(fd, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

}  // namespace

bool ReadFully(int fd, uint8_t* out, uint64_t length, uint64_t offset, uint64_t& calls) {
    uint64_t done = 0;
    while (done < length) {
        ++calls;
        const ssize_t n = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<uint64_t>(n);
    }
    return true;
}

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
// than read; when the page cache did not hold it all, the kernel is asked to fetch the
// stream's next ADVISE_BYTES, so that a cold device works while the scan does.
bool ReadAhead::Fill(Stream& s, int fd, uint64_t fileBytes, uint64_t offset, uint64_t& calls) {
    if (!s.block) s.block.reset(static_cast<uint8_t*>(std::aligned_alloc(PAGE_BYTES, BLOCK_BYTES)));
    if (!s.block) return false;
    const uint64_t length = fileBytes - offset < BLOCK_BYTES ? fileBytes - offset : BLOCK_BYTES;
    const uint64_t holeBytes = holes_.HoleBytes(fd, offset, fileBytes);
    const uint64_t zeroed = holeBytes < length ? holeBytes : length;
    s.blockLength = 0;
    if (!s.allZero) std::memset(s.block.get(), 0, zeroed);
    s.allZero = zeroed == BLOCK_BYTES;  // a run of holes needs no zeroing after the first
    uint8_t* const data = s.block.get() + zeroed;
    const uint64_t dataBytes = length - zeroed;
    const uint64_t cached = dataBytes > 0 ? ReadCachedPart(fd, data, dataBytes, offset + zeroed, calls) : 0;
    if (cached < dataBytes && !ReadFully(fd, data + cached, dataBytes - cached, offset + zeroed + cached, calls))
        return false;
    s.blockOffset = offset;
    s.blockLength = length;
    const uint64_t end = offset + length;
    if (cached < dataBytes && end + ADVISE_BYTES / 2 > s.advisedUntil && end < fileBytes) {
        const uint64_t from = s.advisedUntil > end ? s.advisedUntil : end;
        s.advisedUntil = end + ADVISE_BYTES;
        posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(s.advisedUntil - from), POSIX_FADV_WILLNEED);
    }
    return true;
}

bool ReadAhead::Read(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, uint8_t* out, uint64_t& calls) {
    Stream* s = Holding(offset, length);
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
            s->directUntil = s->advisedUntil = 0;
        }
        prefetch_.Note(fd, fileBytes, offset, length);
        if (!ReadFully(fd, out, length, offset, calls)) return false;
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
        s.advisedUntil = 0;
    }
}

}  // namespace host
