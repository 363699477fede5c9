// Read-ahead into the buffer the platform lends the core for its long transfers: a read
// into it is stretched to the end of the buffer, in one read of the disk, and a later
// read whose sectors already lie in the buffer where it asks for them is served without
// reading again. The core looks at the lent buffer only where a transfer it asked for
// has landed, and a scan never writes, so what it sees does not change; a write forgets
// what is held.
#pragma once

#include <cstdint>

#include "host/storage/disk_layer.h"

namespace host {

class LentReadAhead {
public:
    // Reads `count` sectors from `lba` of `disk` into `buffer`, which lies `room` bytes
    // before the end of the lent buffer (0: outside it, read as asked).
    bool Read(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* buffer, uint32_t room);
    void Forget() { heldSectors_ = 0; }

    uint64_t Served() const { return served_; }  // reads found in place

private:
    const DiskLayer* disk_ = nullptr;
    uint64_t heldLba_ = 0;  // sectors [heldLba_, heldLba_ + heldSectors_) lie from heldAt_ on
    uint64_t heldSectors_ = 0;
    const uint8_t* heldAt_ = nullptr;
    uint64_t served_ = 0;
};

}  // namespace host
