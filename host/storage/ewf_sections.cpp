#include "host/storage/ewf_sections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace host {

namespace {

constexpr char EWF1_MAGIC[] = "EVF\x09\x0D\x0A\xFF\x00";
constexpr uint64_t FILE_HEADER = 13;
constexpr uint64_t DESCRIPTOR = 76;  // type (16), next (u64), size (u64), 40 padding, Adler-32
constexpr int MAX_SECTIONS = 1 << 20;

uint64_t Little64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The sections of a copy cut short that still give what it holds: the chunks and their
// tables, which libewf reads piece by piece.
bool HoldsChunks(const char* type) {
    return std::strcmp(type, "sectors") == 0 || std::strcmp(type, "table") == 0 || std::strcmp(type, "table2") == 0;
}

// The section chain from the file header on, each descriptor's size held against the file.
std::string WalkSections(int fd, uint64_t fileBytes) {
    uint8_t head[FILE_HEADER];
    if (pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || std::memcmp(head, EWF1_MAGIC, 8) != 0)
        return "";  // not the first EWF version: libewf judges it
    uint64_t at = FILE_HEADER;
    for (int n = 0; n < MAX_SECTIONS && at <= fileBytes && fileBytes - at >= DESCRIPTOR; ++n) {
        uint8_t d[DESCRIPTOR];
        if (pread(fd, d, sizeof d, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof d)) return "";
        const uint64_t next = Little64(d + 16), size = Little64(d + 24);
        // A size of 0 leaves the section's end to the next one's offset.
        const uint64_t claimed = size != 0 ? size : next > at ? next - at : 0;
        char type[17] = {};
        std::memcpy(type, d, 16);
        if (claimed > fileBytes - at && !HoldsChunks(type)) {
            for (char& c : type)
                if (c != '\0' && (c < 'a' || c > 'z') && (c < '0' || c > '9')) c = '?';
            return std::string("its section '") + type + "' at byte " + std::to_string(at) + " claims " +
                   std::to_string(claimed) + " bytes, more than the file holds";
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
