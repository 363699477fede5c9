/*
 * Tries the whole stretch in one read and goes sector by sector only when that fails.
 */
#include "host/filesystem/find/sector_reads.h"

#include <algorithm>
#include <cstring>

namespace host {

uint32_t ReadReadable(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* out) {
    if (disk.Read(lba, count, out)) return count;
    uint32_t first = count;
    for (uint32_t i = 0; i < count; ++i)
        if (!disk.Read(lba + i, 1, out + size_t{i} * SECTOR_BYTES)) {
            // A failed read may have left partial data in the buffer.
            std::memset(out + size_t{i} * SECTOR_BYTES, 0, SECTOR_BYTES);
            first = std::min(first, i);
        }
    return first;
}

}  // namespace host
