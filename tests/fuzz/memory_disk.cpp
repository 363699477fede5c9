/*
 * Keeps a disk in an anonymous memory file that other code opens through a path, and beside it a
 * map of the contents planted in each sector. Writes go to both, so code that opens the path
 * changes the file but not the map, and comparing the two afterwards shows which sectors it
 * altered. Planting therefore has to come before the run under test. The disk can also be laid out
 * as numbered segment files, filled from the map.
 */
#include "memory_disk.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fuzz_check.h"

namespace fuzzing {

MemoryDisk::MemoryDisk(uint64_t sectors) : sectors_(sectors) {
    fd_ = memfd_create("quorvan-fuzz-disk", MFD_CLOEXEC);
    // Growing the file by truncation leaves it one hole, so unplanted sectors read as zero.
    Require(fd_ >= 0 && ftruncate(fd_, static_cast<off_t>(sectors * host::SECTOR_BYTES)) == 0, "set-up",
            "cannot make an in-memory disk");
    // The path names the descriptor, so it works only in this process and while fd_ stays open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryDisk::~MemoryDisk() { close(fd_); }

void MemoryDisk::Write(uint64_t lba, const Sector& sector) { Write(lba, std::vector<Sector>{sector}); }

void MemoryDisk::Write(uint64_t lba, const std::vector<Sector>& run) {
    // A run is clipped at the disk's end: 5 sectors at 98 of a 100-sector disk plant 2. Testing
    // lba first keeps the unsigned subtraction from wrapping.
    const uint64_t count = lba >= sectors_ ? 0 : std::min<uint64_t>(run.size(), sectors_ - lba);
    for (uint64_t i = 0; i < count; ++i) planted_[lba + i] = run[i];
    const auto bytes = static_cast<ssize_t>(count * host::SECTOR_BYTES);
    Require(pwrite(fd_, run.data(), static_cast<size_t>(bytes), static_cast<off_t>(lba * host::SECTOR_BYTES)) == bytes,
            "set-up", "cannot write the in-memory disk");
}

void MemoryDisk::Append(const std::vector<uint8_t>& bytes) {
    const off_t end = lseek(fd_, 0, SEEK_END);
    Require(pwrite(fd_, bytes.data(), bytes.size(), end) == static_cast<ssize_t>(bytes.size()), "set-up",
            "cannot write the in-memory disk");
    // Rounds down: 10 sectors plus one and a half more make 11, the odd tail uncounted.
    sectors_ = static_cast<uint64_t>(end + static_cast<off_t>(bytes.size())) / host::SECTOR_BYTES;
}

Sector MemoryDisk::Planted(uint64_t lba) const {
    const auto found = planted_.find(lba);
    return found == planted_.end() ? Sector{} : found->second;
}

Sector MemoryDisk::Read(uint64_t lba) const {
    Sector sector{};
    Require(pread(fd_, sector.data(), sector.size(), static_cast<off_t>(lba * host::SECTOR_BYTES)) ==
                static_cast<ssize_t>(sector.size()),
            "set-up", "cannot read the in-memory disk");
    return sector;
}

// Only the extents that hold data can differ from the planted content: the rest are
// holes, which read as zero, as every unplanted sector was.
std::set<uint64_t> MemoryDisk::ChangedSectors() const {
    std::set<uint64_t> changed;
    const off_t end = static_cast<off_t>(sectors_ * host::SECTOR_BYTES);
    off_t data = lseek(fd_, 0, SEEK_DATA);
    std::vector<Sector> extent;
    while (data >= 0 && data < end) {
        off_t hole = lseek(fd_, data, SEEK_HOLE);
        // The file may run past the last whole sector, so the extent is clipped to end.
        if (hole < 0 || hole > end) hole = end;
        const uint64_t first = static_cast<uint64_t>(data) / host::SECTOR_BYTES;
        const uint64_t last = (static_cast<uint64_t>(hole) + host::SECTOR_BYTES - 1) / host::SECTOR_BYTES;
        extent.resize(last - first);
        const auto bytes = static_cast<ssize_t>(extent.size() * host::SECTOR_BYTES);
        Require(pread(fd_, extent.data(), static_cast<size_t>(bytes), static_cast<off_t>(first * host::SECTOR_BYTES)) ==
                    bytes,
                "set-up", "cannot read the in-memory disk");
        // Contents are compared, so a sector rewritten with its planted bytes does not count as
        // changed.
        for (uint64_t lba = first; lba < last; ++lba)
            if (extent[lba - first] != Planted(lba)) changed.insert(lba);
        // With no data left, lseek returns -1, which ends the loop.
        data = lseek(fd_, hole, SEEK_DATA);
    }
    return changed;
}

// Makes at least two files, the second empty if one holds the disk; 5 sectors in segments of 2
// give 2, 2 and 1. segmentSectors must not be zero, or start would never advance.
std::vector<std::string> MemoryDisk::WriteSegments(const std::string& base, uint64_t segmentSectors) const {
    std::vector<std::string> names;
    const uint64_t bytes = static_cast<uint64_t>(lseek(fd_, 0, SEEK_END));
    const uint64_t segmentBytes = segmentSectors * host::SECTOR_BYTES;
    for (uint64_t start = 0; start < bytes || names.size() < 2; start += segmentBytes) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03zu", names.size() + 1);
        names.push_back(base + suffix);
        const int fd = open(names.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const uint64_t size = start >= bytes ? 0 : std::min(segmentBytes, bytes - start);
        Require(fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0, "set-up", "cannot make " + names.back());
        for (auto at = planted_.lower_bound(start / host::SECTOR_BYTES);
             at != planted_.end() && at->first * host::SECTOR_BYTES < start + size; ++at)
            Require(pwrite(fd, at->second.data(), at->second.size(),
                           static_cast<off_t>(at->first * host::SECTOR_BYTES - start)) == host::SECTOR_BYTES,
                    "set-up", "cannot write " + names.back());
        close(fd);
    }
    return names;
}

bool MemoryDisk::Open(host::DiskStack& storage) const {
    host::StorageError error;
    return storage.Open(path_, 0, error);
}

}  // namespace fuzzing
