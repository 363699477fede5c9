// The disk as a file-system reader sees it: the storage stack read by byte ranges, with
// sectors laid over it in memory (a boot sector made or found, the merged FAT) and
// unreadable sectors served as zeros, counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "host/storage/disk_layer.h"

namespace host {

class OverlayDisk {
public:
    explicit OverlayDisk(DiskLayer& disk) : disk_(disk) {}

    // Serves `bytes` (whole sectors) from `lba` on in place of the disk's.
    void Lay(uint64_t lba, const uint8_t* bytes, size_t size);

    uint64_t ByteSize() const { return disk_.SectorCount() * SECTOR_BYTES; }
    // Bytes [offset, offset + size) within the disk; false beyond its end.
    bool ReadBytes(uint64_t offset, uint8_t* out, size_t size);
    uint64_t UnreadableSectors() const { return unreadable_.size(); }
    // Whether a sector of [lba, lba + count) could not be read by any read so far.
    bool Unreadable(uint64_t lba, uint64_t count) const {
        const auto it = unreadable_.lower_bound(lba);
        return it != unreadable_.end() && *it < lba + count;
    }

private:
    void ReadSectors(uint64_t lba, uint32_t count, uint8_t* out);

    DiskLayer& disk_;
    std::map<uint64_t, std::vector<uint8_t>> laid_;  // by LBA, one sector each
    std::set<uint64_t> unreadable_;
};

}  // namespace host
