/*
 * Serves byte ranges of a disk by splitting them into sector runs. ReadBytes bounds the range and
 * sizes each run; ReadSectors fills it from the disk and then copies laid sectors on top. Failed
 * sectors collect in unreadable_ as reads happen.
 */
#include "host/filesystem/recover/overlay_disk.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr uint32_t MAX_READ_SECTORS = 2048;  // one read of the disk: 1 MiB at most

}  // namespace

void OverlayDisk::Lay(uint64_t lba, const uint8_t* bytes, size_t size) {
    for (size_t at = 0; at + SECTOR_BYTES <= size; at += SECTOR_BYTES)
        laid_[lba + at / SECTOR_BYTES].assign(bytes + at, bytes + at + SECTOR_BYTES);
}

void OverlayDisk::ReadSectors(uint64_t lba, uint32_t count, uint8_t* out) {
    // A failed run is read again sector by sector, so one bad sector costs only its own data.
    if (!disk_.Read(lba, count, out))
        for (uint32_t i = 0; i < count; ++i)
            if (!disk_.Read(lba + i, 1, out + size_t{i} * SECTOR_BYTES)) {
                std::memset(out + size_t{i} * SECTOR_BYTES, 0, SECTOR_BYTES);
                unreadable_.insert(lba + i);
            }
    // Laid sectors come last so that they also replace the zeros of unreadable ones.
    for (auto it = laid_.lower_bound(lba); it != laid_.end() && it->first < lba + count; ++it)
        std::memcpy(out + (it->first - lba) * SECTOR_BYTES, it->second.data(), SECTOR_BYTES);
}

bool OverlayDisk::ReadBytes(uint64_t offset, uint8_t* out, size_t size) {
    // Subtracting avoids the overflow that offset + size could cause.
    if (offset > ByteSize() || size > ByteSize() - offset) return false;
    std::vector<uint8_t> sectors;
    while (size > 0) {
        const uint64_t lba = offset / SECTOR_BYTES;
        const size_t skip = offset % SECTOR_BYTES;
        // At offset 1000 with 100 bytes wanted, skip is 488 and two sectors are read, as the range
        // crosses byte 1024.
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>((skip + size + SECTOR_BYTES - 1) / SECTOR_BYTES, MAX_READ_SECTORS));
        const size_t take = std::min(size, size_t{count} * SECTOR_BYTES - skip);
        if (skip == 0 && take == size_t{count} * SECTOR_BYTES) {
            ReadSectors(lba, count, out);  // whole sectors straight into the caller's buffer
        } else {
            sectors.resize(size_t{count} * SECTOR_BYTES);
            ReadSectors(lba, count, sectors.data());
            std::memcpy(out, sectors.data() + skip, take);
        }
        out += take;
        offset += take;
        size -= take;
    }
    return true;
}

}  // namespace host
