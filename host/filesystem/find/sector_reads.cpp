#include "host/filesystem/find/sector_reads.h"

#include <cstring>

namespace host {

uint32_t ReadReadable(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* out) {
    if (disk.Read(lba, count, out)) return 0;
    uint32_t unreadable = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!disk.Read(lba + i, 1, out + size_t{i} * SECTOR_BYTES)) {
            std::memset(out + size_t{i} * SECTOR_BYTES, 0, SECTOR_BYTES);
            ++unreadable;
        }
    return unreadable;
}

}  // namespace host
