/*
 * Finds the numbered segments of a raw image and presents them as one ContainerImage.
 * SplitRawSegments lists the names; OpenSplitRaw opens them in that order, giving each the sum of
 * the sizes before it as its start. Reads then go through ReadSegments, which relies on that
 * ascending, gapless order.
 */
#include "host/storage/split_raw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/storage/container_image.h"
#include "host/storage/full_transfer.h"

namespace host {

namespace {

struct Segment {
    int fd;
    uint64_t start;  // byte offset of its first byte in the whole disk
    uint64_t size;
};

std::string SegmentName(const std::string& base, int number) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", number);
    return base + suffix;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads `n` bytes at `at` of the whole disk from the segments that hold them.
bool ReadSegments(const std::vector<Segment>& segments, uint8_t* out, size_t n, uint64_t at) {
    for (const Segment& s : segments) {
        if (n == 0) break;
        // Passes over segments that end at or before `at`, empty ones included.
        if (at >= s.start + s.size) continue;
        // A read may span segments: with sizes 1000 and 500, 200 bytes at 900 take 100 from the
        // first at 900, then 100 from the second at 0.
        const size_t part = static_cast<size_t>(std::min<uint64_t>(n, s.start + s.size - at));
        uint64_t calls = 0;
        if (ReadAll(s.fd, out, part, at - s.start, calls) != 0) return false;
        out += part;
        at += part;
        n -= part;
    }
    // Bytes still wanted after the last segment mean the read ran past the disk's end, which fails
    // even though `out` is partly filled.
    return n == 0;
}

}  // namespace

std::vector<std::string> SplitRawSegments(const std::string& path) {
    const std::string first = ".001";
    if (path.size() <= first.size() || path.compare(path.size() - first.size(), first.size(), first) != 0) return {};
    const std::string base = path.substr(0, path.size() - first.size());
    std::vector<std::string> segments;
    // The first missing number ends the set, so segments after a gap are not included.
    for (int n = 1; n <= 999 && IsFile(SegmentName(base, n)); ++n) segments.push_back(SegmentName(base, n));
    if (segments.size() < 2) return {};
    return segments;
}

std::unique_ptr<DiskLayer> OpenSplitRaw(const std::vector<std::string>& names, StorageError& error) {
    // Shared by the read function and closeAll, so the list outlives this function for as long as
    // either is held.
    auto segments = std::make_shared<std::vector<Segment>>();
    auto closeAll = [segments] {
        for (const Segment& s : *segments) close(s.fd);
    };
    uint64_t total = 0;
    for (const std::string& name : names) {
        // O_NONBLOCK keeps the open from waiting on a FIFO that bears a segment's name; the
        // S_ISREG test then rejects it.
        const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error.failure = fd < 0 ? StorageFailure::SegmentUnopened : StorageFailure::SegmentNotAFile;
            error.other = name;
            error.errnum = fd < 0 ? errno : 0;
            // This descriptor is not in the list yet, so closeAll would miss it.
            if (fd >= 0) close(fd);
            closeAll();
            return nullptr;
        }
        segments->push_back({fd, total, static_cast<uint64_t>(st.st_size)});
        total += static_cast<uint64_t>(st.st_size);
    }
    return std::make_unique<ContainerImage>(
        total, [segments](uint8_t* out, size_t n, uint64_t at) { return ReadSegments(*segments, out, n, at); },
        closeAll);
}

}  // namespace host
