#include "host/containers/ewf_sections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/bytes/little_endian.h"
#include "host/bytes/number_text.h"

namespace host {

namespace {

constexpr char EWF1_MAGIC[] = "EVF\x09\x0D\x0A\xFF\x00";
constexpr uint64_t FILE_HEADER = 13;
constexpr uint64_t DESCRIPTOR = 76;  // type (16), next (u64), size (u64), 40 padding, Adler-32
constexpr int MAX_SECTIONS = 1 << 20;
// The most bytes a chunk takes in the file: 32768 sectors of 512 bytes, and its checksum.
constexpr uint64_t MAX_STORED_CHUNK = 32768 * 512 + 4;

// The sections of a copy cut short that still give what it holds: the chunks and their
// tables, which libewf reads piece by piece.
bool HoldsChunks(const char* type) {
    return std::strcmp(type, "sectors") == 0 || std::strcmp(type, "table") == 0 || std::strcmp(type, "table2") == 0;
}

// A table's chunks (entries of 31-bit offsets from a base) must follow one another in the
// file, each no longer than the largest chunk a writer makes: libewf allocates each
// chunk's stored size, the distance to the next, and takes a step back for gigabytes.
std::string TableMisfit(int fd, uint64_t fileBytes, uint64_t data, uint64_t length) {
    uint8_t header[24];
    if (length < sizeof header || pread(fd, header, sizeof header, static_cast<off_t>(data)) != 24) return "";
    const uint64_t count = Get32(header), base = Get64(header + 8);
    if (count == 0 || count > (length - 24) / 4) return "";  // libewf judges the count
    std::vector<uint8_t> entries(count * 4);
    const auto bytes = static_cast<ssize_t>(entries.size());
    if (pread(fd, entries.data(), entries.size(), static_cast<off_t>(data + 24)) != bytes) return "";
    uint64_t previous = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = base + (Get32(entries.data() + 4 * i) & 0x7FFFFFFF);
        // Past 2 GiB into a segment, a writer's 31-bit offsets wrap round: a step back of
        // about 2 GiB is that, any other step back is damage.
        const bool wrapped = at < previous && previous - at > (uint64_t{1} << 31) - MAX_STORED_CHUNK;
        const bool stepped = i > 0 && !wrapped && (at <= previous || at - previous > MAX_STORED_CHUNK);
        if (at >= fileBytes || stepped)
            return "its table at byte " + Grouped(data) + " puts chunk " + Grouped(i) + " out of place";
        previous = at;
    }
    return "";
}

// The section chain from the file header on, each descriptor's size held against the file.
std::string WalkSections(int fd, uint64_t fileBytes) {
    uint8_t head[FILE_HEADER];
    const bool first = pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                       std::memcmp(head, EWF1_MAGIC, 8) == 0;
    if (!first) return "";  // not the first EWF version: libewf judges it
    uint64_t at = FILE_HEADER;
    for (int n = 0; n < MAX_SECTIONS && at <= fileBytes && fileBytes - at >= DESCRIPTOR; ++n) {
        uint8_t d[DESCRIPTOR];
        if (pread(fd, d, sizeof d, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof d)) return "";
        const uint64_t next = Get64(d + 16), size = Get64(d + 24);
        // A size of 0 leaves the section's end to the next one's offset.
        const uint64_t claimed = size != 0 ? size : next > at ? next - at : 0;
        char type[17] = {};
        std::memcpy(type, d, 16);
        if (claimed > fileBytes - at && !HoldsChunks(type)) {
            for (char& c : type)
                if (c != '\0' && (c < 'a' || c > 'z') && (c < '0' || c > '9')) c = '?';
            return std::string("its section '") + type + "' at byte " + Grouped(at) + " claims " +
                   Grouped(claimed) + " bytes, more than the file holds";
        }
        if (std::strcmp(type, "table") == 0 || std::strcmp(type, "table2") == 0) {
            // What the file holds of it: a copy cut short may have lost the rest.
            const uint64_t length =
                std::min(claimed >= DESCRIPTOR ? claimed - DESCRIPTOR : 0, fileBytes - at - DESCRIPTOR);
            if (const std::string misfit = TableMisfit(fd, fileBytes, at + DESCRIPTOR, length); !misfit.empty())
                return misfit;
        }
        if (next <= at) break;  // the last section points at itself
        at = next;
    }
    return "";
}

}  // namespace

std::string EwfSectionMisfit(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    std::string misfit;
    if (fd >= 0 && fstat(fd, &st) == 0) misfit = WalkSections(fd, static_cast<uint64_t>(st.st_size));
    if (fd >= 0) close(fd);
    return misfit;
}

}  // namespace host
