// One layer of a disk's storage stack: whole 512-byte sectors read and written by number.
// Each layer (raw file, offset window, container, undo journal) offers this and may wrap
// another; the BIOS disks and ATA drives of the virtual PC see only the top one.
#pragma once

#include <cstdint>

namespace host {

constexpr uint32_t SECTOR_BYTES = 512;

class DiskLayer {
public:
    virtual ~DiskLayer() = default;

    virtual uint64_t SectorCount() const = 0;
    // Whole sectors within the disk only; false on any shortfall.
    [[nodiscard]] virtual bool Read(uint64_t lba, uint32_t count, uint8_t* out) = 0;
    // 0 when the sectors were written and made durable, else the system's errno for why not.
    [[nodiscard]] virtual int Write(uint64_t lba, uint32_t count, const uint8_t* in) = 0;
};

}  // namespace host
