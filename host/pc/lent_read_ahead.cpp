#include "host/pc/lent_read_ahead.h"

namespace host {

bool LentReadAhead::Read(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* buffer, uint32_t room) {
    if (&disk == disk_ && heldSectors_ > 0 && lba >= heldLba_ && lba + count <= heldLba_ + heldSectors_ &&
        buffer == heldAt_ + (lba - heldLba_) * SECTOR_BYTES) {
        ++served_;
        return true;
    }
    Forget();
    const uint64_t left = disk.SectorCount() - lba;  // the caller has checked the request lies on the disk
    const uint64_t fits = room / SECTOR_BYTES;
    const uint64_t stretched = fits < left ? fits : left;
    // A stretched read that fails (a bad sector beyond the request) leaves the request to
    // be read as asked.
    if (stretched > count && disk.Read(lba, static_cast<uint32_t>(stretched), buffer)) {
        disk_ = &disk;
        heldLba_ = lba;
        heldSectors_ = stretched;
        heldAt_ = buffer;
        return true;
    }
    return disk.Read(lba, count, buffer);
}

}  // namespace host
