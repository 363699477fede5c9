// A disk layer for the tests: reads through another, but fails every read that holds one
// of the sectors named bad, as a disk with unreadable sectors does. It never writes.
#pragma once

#include <cerrno>
#include <cstdint>
#include <set>
#include <utility>

#include "host/storage/disk_layer.h"

namespace testing_support {

class FailingReads : public host::DiskLayer {
public:
    FailingReads(host::DiskLayer& disk, std::set<uint64_t> bad) : disk_(disk), bad_(std::move(bad)) {}
    uint64_t SectorCount() const override { return disk_.SectorCount(); }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        for (uint64_t s = lba; s < lba + count; ++s)
            if (bad_.count(s) != 0) return false;
        return disk_.Read(lba, count, out);
    }
    int Write(uint64_t, uint32_t, const uint8_t*) override { return EROFS; }

private:
    host::DiskLayer& disk_;
    std::set<uint64_t> bad_;
};

}  // namespace testing_support
