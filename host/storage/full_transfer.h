// pread, pwrite and write repeated until the whole length has moved, and a read that
// takes only what the page cache already holds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// Each returns 0 or the errno (EIO for an end of file); `calls` counts the system calls.
int ReadAll(int fd, uint8_t* out, size_t length, uint64_t offset, uint64_t& calls);
int WriteAll(int fd, const uint8_t* in, size_t length, uint64_t offset, uint64_t& calls);
// The same at the current position of `fd`: standard output, standard error, a new file.
int WriteStream(int fd, const char* bytes, size_t length);

// What the read may take from the page cache without waiting for the device.
enum class CachedRead {
    Whole,        // all `length` bytes were in the cache and are read
    Partly,       // only a part, or none, was: nothing is read
    Unsupported,  // the file cannot be read that way: nothing is read
};
// One preadv2 with RWF_NOWAIT; `calls` counts it.
CachedRead ReadFromCache(int fd, uint8_t* out, size_t length, uint64_t offset, uint64_t& calls);

}  // namespace host
