// The offset window: a disk that starts `start` sectors into the layer below and runs to
// its end, for a disk inside a larger file (an image with a header, one partition of a
// whole-disk image).
#pragma once

#include "host/storage/disk_layer.h"

namespace host {

class OffsetWindow : public DiskLayer {
public:
    // `start` must lie below the sector count of `below`.
    OffsetWindow(DiskLayer& below, uint64_t start) : below_(below), start_(start) {}

    uint64_t SectorCount() const override { return below_.SectorCount() - start_; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override;
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override;
    BatchResult WriteBatch(const BatchSector* sectors, size_t count) override;

private:
    bool Inside(uint64_t lba, uint32_t count) const;

    DiskLayer& below_;
    uint64_t start_;
};

}  // namespace host
