// The layer of a ddrescue image: the sectors its mapfile does not mark finished fail to
// read, as a device's bad sectors do, so every reader above sees them unreadable and
// none takes the image's fill for data. A sector written since is read back as written.
// The disk has the mapfile's size: an image that ddrescue left short of its unfinished
// tail is the whole disk, the tail unreadable.
#pragma once

#include <set>
#include <vector>

#include "host/storage/disk_layer.h"
#include "host/storage/mapfile_parse.h"

namespace host {

// Sectors [first, end).
struct SectorRange {
    uint64_t first = 0;
    uint64_t end = 0;
    bool operator==(const SectorRange&) const = default;
};

// The sectors that hold a byte of `unfinished`: a sector is readable only when all of
// it was finished. Ascending, adjacent ones joined, cut at `sectorCount`.
std::vector<SectorRange> UnreadableSectors(const std::vector<ByteRange>& unfinished, uint64_t sectorCount);

class MapfileLayer : public DiskLayer {
public:
    MapfileLayer(DiskLayer& below, std::vector<SectorRange> unreadable, uint64_t sectors)
        : below_(below), unreadable_(std::move(unreadable)), sectors_(sectors) {}

    uint64_t SectorCount() const override { return sectors_; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override;
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;

    const std::vector<SectorRange>& Unreadable() const { return unreadable_; }

private:
    bool Unread(uint64_t lba, uint32_t count) const;

    DiskLayer& below_;
    std::vector<SectorRange> unreadable_;
    uint64_t sectors_;
    std::set<uint64_t> written_;  // unreadable sectors written in this run
    mutable size_t next_ = 0;     // where the last look-up found the first range ending beyond it
};

}  // namespace host
