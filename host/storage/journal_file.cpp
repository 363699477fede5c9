/*
 * Appends to, syncs and cuts a journal through one owned descriptor, handing back the errno of a
 * call that fails. Appends go where the descriptor stands, so a cut has to move that position too.
 */
#include "host/storage/journal_file.h"

#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

class DescriptorFile : public JournalFile {
public:
    explicit DescriptorFile(int fd) : fd_(fd) {}
    // A copy would close the same descriptor a second time.
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;
    ~DescriptorFile() override { close(fd_); }

    int Append(const uint8_t* bytes, size_t size, size_t& written) override {
        written = 0;
        while (written < size) {
            const ssize_t n = write(fd_, bytes + written, size - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            written += static_cast<size_t>(n);
        }
        return 0;
    }
    int Sync() override { return fsync(fd_) == 0 ? 0 : errno; }
    int Truncate(uint64_t length) override {
        if (ftruncate(fd_, static_cast<off_t>(length)) != 0) return errno;
        // ftruncate leaves the position alone; without the seek, an append after a cut from 4096
        // to 512 bytes could leave a gap of zeros.
        return lseek(fd_, static_cast<off_t>(length), SEEK_SET) < 0 ? errno : 0;
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<JournalFile> DescriptorJournalFile(int fd) { return std::make_unique<DescriptorFile>(fd); }

}  // namespace host
