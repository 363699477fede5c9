// The file an undo journal appends to. The program's is an ordinary file; a test build
// wraps it in one of its own that makes appends fall short and syncs fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class JournalFile {
public:
    virtual ~JournalFile() = default;

    // Writes `size` bytes at the end of the file; 0, or the errno of the write that fell
    // short with `written` the bytes that went in before it.
    virtual int Append(const uint8_t* bytes, size_t size, size_t& written) = 0;
    // Makes everything appended durable: 0 or the errno.
    virtual int Sync() = 0;
    // Cuts the file to its first `length` bytes: 0 or the errno.
    virtual int Truncate(uint64_t length) = 0;
};

// The journal file over the descriptor `fd`, which it closes.
std::unique_ptr<JournalFile> DescriptorJournalFile(int fd);

}  // namespace host
