/*
 * Rounds unfinished byte ranges out to whole sectors and refuses reads that touch them. Read and
 * Write both ask Unread, which searches the ranges from a remembered position and leaves out
 * sectors written since. A sector becomes readable again once a write to it has succeeded below.
 */
#include "host/storage/mapfile_layer.h"

#include <algorithm>

namespace host {

// With 512-byte sectors, bytes 700 to 1100 give sectors 1 and 2, end 3. Only the last range is
// merged with, so the input must be in ascending order; Unread's binary search relies on that.
std::vector<SectorRange> UnreadableSectors(const std::vector<ByteRange>& unfinished, uint64_t sectorCount) {
    std::vector<SectorRange> sectors;
    for (const ByteRange& r : unfinished) {
        const uint64_t first = r.first / SECTOR_BYTES;
        const uint64_t end = std::min(r.end / SECTOR_BYTES + (r.end % SECTOR_BYTES != 0), sectorCount);
        if (first >= end) continue;
        if (!sectors.empty() && sectors.back().end >= first) sectors.back().end = std::max(sectors.back().end, end);
        else sectors.push_back({first, end});
    }
    return sectors;
}

// Whether a sector of [lba, lba + count) is unreadable and not written since.
bool MapfileLayer::Unread(uint64_t lba, uint32_t count) const {
    const uint64_t end = lba + count;
    // The first range that ends beyond `lba`: a scan reads upwards, so it is mostly the
    // one found last, or the next.
    size_t next = next_;
    // With ranges [10, 20) and [30, 40) and position 0, sector 25 steps to 1; sector 5 then
    // returns to 0. A longer jump fails the check below and takes the binary search.
    if (next > 0 && unreadable_[next - 1].end > lba) next = 0;
    if (next < unreadable_.size() && unreadable_[next].end <= lba) ++next;
    if ((next > 0 && unreadable_[next - 1].end > lba) || (next < unreadable_.size() && unreadable_[next].end <= lba))
        next = static_cast<size_t>(std::upper_bound(unreadable_.begin(), unreadable_.end(), lba,
                                                    [](uint64_t at, const SectorRange& range) { return at < range.end; }) -
                                   unreadable_.begin());
    next_ = next;
    for (auto r = unreadable_.begin() + static_cast<std::ptrdiff_t>(next); r != unreadable_.end() && r->first < end; ++r) {
        const uint64_t from = std::max(r->first, lba), to = std::min(r->end, end);
        if (written_.empty()) return true;
        for (uint64_t s = from; s < to; ++s)
            if (written_.count(s) == 0) return true;
    }
    return false;
}

bool MapfileLayer::Read(uint64_t lba, uint32_t count, uint8_t* out) {
    return !Unread(lba, count) && below_.Read(lba, count, out);
}

int MapfileLayer::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    const int error = below_.Write(lba, count, in);
    // Only a successful write over unread sectors is recorded, so rewriting them later adds
    // nothing to the set.
    if (error == 0 && Unread(lba, count))
        for (uint64_t s = lba; s < lba + count; ++s) written_.insert(s);
    return error;
}

}  // namespace host
