// A large sparse disk image of 255 heads and 63 sectors with a few FAT pairs placed at
// the whole-disk scan's candidate positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace bench {

constexpr uint32_t HEADS = 255;
constexpr uint32_t SECTORS_PER_TRACK = 63;
constexpr uint64_t SECTORS_PER_CYLINDER = HEADS * SECTORS_PER_TRACK;
constexpr uint64_t SECTORS_PER_GIB = uint64_t{1} << 21;

// Two identical copies of `size` sectors, the second directly after the first; the
// sectors listed in `fdiskFilled` (counted from the FAT start) are then overwritten
// with F6h in the first copy only.
struct PlacedFat {
    uint64_t cylinder = 0;
    uint32_t offset = 0;  // from the cylinder's first sector: 1, 32, 64 or 95
    uint32_t size = 0;
    std::vector<uint32_t> fdiskFilled;

    uint64_t Start() const { return cylinder * SECTORS_PER_CYLINDER + offset; }
};

class BenchImage {
public:
    explicit BenchImage(uint64_t gibibytes);

    const std::string& Path() const { return file_.Path(); }
    uint64_t SectorCount() const { return sectors_; }
    uint64_t Cylinders() const { return sectors_ / SECTORS_PER_CYLINDER; }
    const std::vector<PlacedFat>& Fats() const { return fats_; }

    // Writes data (no signature) over the eight sectors the scan reads at each candidate
    // of every cylinder, so that none of them is a hole; the placed FATs stay.
    void FillCandidateRegions() const;

private:
    void Place(const PlacedFat& fat, uint16_t seed) const;

    uint64_t sectors_;
    testing_support::TempImage file_;
    std::vector<PlacedFat> fats_;
};

// An image of `gibibytes` of pseudo-random data, no sector of it a hole.
class RandomImage {
public:
    explicit RandomImage(uint64_t gibibytes);
    const std::string& Path() const { return file_.Path(); }

private:
    testing_support::TempImage file_;
};

// Writes the file's dirty pages back and drops all of its pages from the page cache.
void Evict(const std::string& path);

}  // namespace bench
