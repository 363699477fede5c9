/*
 * One loop carries the whole-length transfers: it repeats whichever system call it is handed,
 * moving on by what each call took, until the length is done or an errno comes back. The cache
 * read stands apart, making one attempt that is repeated only when a signal interrupts it.
 */
#include "host/storage/full_transfer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

template <typename Transfer, typename Buffer>
int TransferAll(Transfer transfer, int fd, Buffer buffer, size_t length, uint64_t offset, uint64_t& calls) {
    size_t done = 0;
    while (done < length) {
        ++calls;
        // Ten bytes at offset 100 of which 4 move first go on as 6 bytes at offset 104.
        const ssize_t n = transfer(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // No progress and no errno to report: looping on might never end.
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

int ReadAll(int fd, uint8_t* out, size_t length, uint64_t offset, uint64_t& calls) {
    return TransferAll(pread, fd, out, length, offset, calls);
}

int WriteAll(int fd, const uint8_t* in, size_t length, uint64_t offset, uint64_t& calls) {
    return TransferAll(pwrite, fd, in, length, offset, calls);
}

int WriteStream(int fd, const char* bytes, size_t length) {
    // The offset is dropped because write moves the descriptor's own position on after a partial
    // write.
    const auto write = [](int to, const char* from, size_t count, off_t) { return ::write(to, from, count); };
    uint64_t calls = 0;
    return TransferAll(write, fd, bytes, length, 0, calls);
}

CachedRead ReadFromCache(int fd, uint8_t* out, size_t length, uint64_t offset, uint64_t& calls) {
    iovec part{out, length};
    ssize_t n = -1;
    do {
        ++calls;
        n = preadv2(fd, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) return static_cast<size_t>(n) == length ? CachedRead::Whole : CachedRead::Partly;
    // EAGAIN: the device would be waited for; an error of the device itself is left to
    // the read that waits, to report.
    return errno == EOPNOTSUPP || errno == EINVAL ? CachedRead::Unsupported : CachedRead::Partly;
}

}  // namespace host
