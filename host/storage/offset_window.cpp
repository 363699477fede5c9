/*
 * Shifts each request by the window's start once it is known to fit, so nothing outside the window
 * is touched.
 */
#include "host/storage/offset_window.h"

#include <cerrno>

namespace host {

bool OffsetWindow::Inside(uint64_t lba, uint32_t count) const {
    const uint64_t sectors = SectorCount();
    // Subtracting, where lba + count could wrap, keeps the test right for huge values.
    return lba <= sectors && count <= sectors - lba;
}

bool OffsetWindow::Read(uint64_t lba, uint32_t count, uint8_t* out) {
    return Inside(lba, count) && below_.Read(start_ + lba, count, out);
}

int OffsetWindow::Write(uint64_t lba, uint32_t count, const uint8_t* in) {
    return Inside(lba, count) ? below_.Write(start_ + lba, count, in) : ENXIO;
}

}  // namespace host
