// One layer of a disk's storage stack: whole 512-byte sectors read and written by number.
// Each layer (raw file, offset window, container, undo journal) offers this and may wrap
// another; the BIOS disks and ATA drives of the virtual PC see only the top one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

constexpr uint32_t SECTOR_BYTES = 512;

// One sector of a batch: where it goes and its 512 bytes.
struct BatchSector {
    uint64_t lba = 0;
    const uint8_t* bytes = nullptr;
};

// How a batch went: `written` sectors reached the layer below, in order, before the
// first that failed (all of them when none did); `error` is that failure's errno, or
// the errno of the sync that was to make them durable; 0 when all were made durable.
struct BatchResult {
    size_t written = 0;
    int error = 0;
};

class DiskLayer {
public:
    virtual ~DiskLayer() = default;

    virtual uint64_t SectorCount() const = 0;
    // Whole sectors within the disk only; false on any shortfall.
    [[nodiscard]] virtual bool Read(uint64_t lba, uint32_t count, uint8_t* out) = 0;
    // 0 when the sectors were written and made durable, else the system's errno for why not.
    [[nodiscard]] virtual int Write(uint64_t lba, uint32_t count, const uint8_t* in) = 0;
    // Writes sectors each at its own LBA, in order, and makes them durable; a layer that
    // can makes them durable together, with one sync. This one writes them one by one.
    [[nodiscard]] virtual BatchResult WriteBatch(const BatchSector* sectors, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (const int failed = Write(sectors[i].lba, 1, sectors[i].bytes)) return {i, failed};
        return {count, 0};
    }
};

}  // namespace host
