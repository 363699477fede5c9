#include "host/containers/qcow_clusters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

uint64_t BigEndian(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

constexpr uint64_t V2_OFFSET_MASK = 0x00FFFFFFFFFFFE00ull;  // of L1 and standard L2 entries
constexpr uint64_t V2_COMPRESSED = 1ull << 62;
constexpr uint64_t V1_COMPRESSED = 1ull << 63;

}  // namespace

QcowClusters::~QcowClusters() {
    if (fd_ >= 0) close(fd_);
}

bool QcowClusters::Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    uint8_t h[72] = {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || pread(fd_, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    fileBytes_ = static_cast<uint64_t>(st.st_size);
    version_ = static_cast<uint32_t>(BigEndian(h + 4, 4));
    if (version_ == 1) {
        clusterBits_ = h[32];
        l2Bits_ = h[33];
        l1Offset_ = BigEndian(h + 40, 8);
        const uint64_t perL1 = clusterBits_ + l2Bits_ < 64 ? 1ull << (clusterBits_ + l2Bits_) : 0;
        l1Entries_ = perL1 == 0 ? 0 : (BigEndian(h + 24, 8) + perL1 - 1) / perL1;
    } else {
        clusterBits_ = static_cast<uint32_t>(BigEndian(h + 20, 4));
        l2Bits_ = clusterBits_ - 3;
        l1Entries_ = BigEndian(h + 36, 4);
        l1Offset_ = BigEndian(h + 40, 8);
    }
    return clusterBits_ >= 9 && clusterBits_ <= 30 && l2Bits_ >= 1 && l2Bits_ <= 30;
}

bool QcowClusters::Entry(uint64_t at, uint64_t& value) const {
    uint8_t bytes[8];
    if (at > fileBytes_ || fileBytes_ - at < 8 || pread(fd_, bytes, 8, static_cast<off_t>(at)) != 8) return false;
    value = BigEndian(bytes, 8);
    return true;
}

bool QcowClusters::ClusterInFile(uint64_t index) const {
    const uint64_t l1 = index >> l2Bits_;
    if (l1 >= l1Entries_) return true;  // beyond the table: the library answers that
    uint64_t table = 0, entry = 0;
    if (!Entry(l1Offset_ + 8 * l1, table)) return false;
    const uint64_t cluster = 1ull << clusterBits_;
    // Version 2 and 3 tables sit on cluster boundaries, their reserved bits clear; other
    // entries are read by the library in ways of its own, so they are not trusted.
    if (version_ != 1 && ((table & ~(V2_OFFSET_MASK | 1ull << 63)) != 0 || (table & V2_OFFSET_MASK) % cluster != 0))
        return false;
    table &= version_ == 1 ? ~0ull >> 1 : V2_OFFSET_MASK;
    if (table == 0) return true;  // unallocated: reads as zeros
    // The library reads the whole L2 table, as it reads whole clusters.
    const uint64_t tableBytes = 8ull << l2Bits_;
    if (table > fileBytes_ || fileBytes_ - table < tableBytes || fileBytes_ - table < cluster) return false;
    if (!Entry(table + 8 * (index & ((1ull << l2Bits_) - 1)), entry)) return false;
    if (version_ == 1) {
        if (entry & V1_COMPRESSED) {
            // The compressed bytes: an offset, and above it their count (never 0).
            const uint32_t shift = 63 - clusterBits_;
            const uint64_t at = entry & ((1ull << shift) - 1);
            const uint64_t bytes = (entry >> shift) & (cluster - 1);
            return bytes != 0 && at <= fileBytes_ && fileBytes_ - at >= bytes;
        }
        entry &= ~0ull >> 1;
    } else if (entry & V2_COMPRESSED) {
        // The compressed bytes: from the offset, a count of 512-byte sectors.
        const uint32_t shift = 62 - (clusterBits_ - 8);
        const uint64_t at = entry & ((1ull << shift) - 1);
        const uint64_t sectors = ((entry >> shift) & ((1ull << (clusterBits_ - 8)) - 1)) + 1;
        const uint64_t end = (at & ~511ull) + sectors * 512;
        return at < fileBytes_ && end <= ((fileBytes_ + 511) & ~511ull);
    } else {
        if ((entry & 0x3F000000000001FEull) != 0 || (entry & V2_OFFSET_MASK) % cluster != 0) return false;
        entry &= V2_OFFSET_MASK;
    }
    return entry == 0 || (entry <= fileBytes_ && fileBytes_ - entry >= cluster);
}

bool QcowClusters::InFile(uint64_t offset, size_t length) const {
    if (length == 0) return true;
    const uint64_t last = (offset + length - 1) >> clusterBits_;
    for (uint64_t index = offset >> clusterBits_; index <= last; ++index)
        if (!ClusterInFile(index)) return false;
    return true;
}

}  // namespace host
