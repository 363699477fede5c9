// A disk image held in memory (a memfd, sparse), reachable by a path as any image file is,
// and the sectors in which it differs from the content it was built with.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/storage/disk_stack.h"

namespace fuzzing {

using Sector = std::array<uint8_t, host::SECTOR_BYTES>;

class MemoryDisk {
public:
    explicit MemoryDisk(uint64_t sectors);
    ~MemoryDisk();
    MemoryDisk(const MemoryDisk&) = delete;
    MemoryDisk& operator=(const MemoryDisk&) = delete;

    const std::string& Path() const { return path_; }
    uint64_t Sectors() const { return sectors_; }

    // Content before the run: zero except where written here.
    void Write(uint64_t lba, const Sector& sector);
    void Write(uint64_t lba, const std::vector<Sector>& run);  // sectors from `lba` on
    // Bytes after the end of the disk, which grows to hold them (a partial sector too).
    void Append(const std::vector<uint8_t>& bytes);
    Sector Planted(uint64_t lba) const;
    Sector Read(uint64_t lba) const;

    // The sectors whose content now differs from what was written through Write.
    std::set<uint64_t> ChangedSectors() const;

    // The disk opened as the virtual PC opens an image; false if it refuses it.
    bool Open(host::DiskStack& storage) const;
    // Its content as a split raw set BASE.001, BASE.002, ... of `segmentSectors` each
    // (sparse files); the names of the segments.
    std::vector<std::string> WriteSegments(const std::string& base, uint64_t segmentSectors) const;

private:
    int fd_ = -1;
    uint64_t sectors_ = 0;
    std::string path_;
    std::map<uint64_t, Sector> planted_;
};

}  // namespace fuzzing
