/*
 * Checks each request against the window, then shifts it by `start_` into the layer below; a
 * request that reaches outside is refused whole, except in a batch.
 */
#include "host/storage/offset_window.h"

#include <cerrno>
#include <vector>

namespace host {

bool OffsetWindow::Inside(uint64_t lba, uint32_t count) const {
    const uint64_t sectors = SectorCount();
    // Subtracting avoids the wrap of lba + count: of 100 sectors, lba 98 takes a count of 2 but
    // not 3.
    return lba <= sectors && count <= sectors - lba;
}

bool OffsetWindow::Read(uint64_t lba, uint32_t count, uint8_t* out) {
    return Inside(lba, count) && below_.Read(start_ + lba, count, out);
}

int OffsetWindow::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    return Inside(lba, count) ? below_.Write(start_ + lba, count, in) : ENXIO;
}

BatchResult OffsetWindow::WriteBatch(const BatchSector* sectors, size_t count) {
    std::vector<BatchSector> below(sectors, sectors + count);
    for (size_t i = 0; i < count; ++i) {
        if (!Inside(below[i].lba, 1)) {
            // What lies before the sector outside is written all the same, as one by one.
            const BatchResult before = below_.WriteBatch(below.data(), i);
            // A failure below concerns an earlier sector, so it goes before ENXIO.
            return before.error != 0 ? before : BatchResult{i, ENXIO};
        }
        below[i].lba += start_;
    }
    return below_.WriteBatch(below.data(), count);
}

}  // namespace host
