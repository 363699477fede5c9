/*
 * Turns sector reads into byte reads through read_ and refuses writes.
 */
#include "host/storage/container_image.h"

#include <cerrno>

namespace host {

bool ContainerImage::Read(uint64_t lba, uint32_t count, uint8_t* out) {
    // Testing lba first keeps the subtraction from wrapping, as lba + count might.
    if (lba > sectors_ || count > sectors_ - lba) return false;
    return read_(out, static_cast<size_t>(count) * SECTOR_BYTES, lba * SECTOR_BYTES);
}

int ContainerImage::Write(uint64_t, uint32_t, const uint8_t*) { return EROFS; }

}  // namespace host
