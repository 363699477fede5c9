/*
 * Lays out the images that the benchmarks scan. A constructor creates a temporary image of the
 * requested size and then reopens it by path to write its contents, so an object is ready for
 * scanning once built. BenchImage records its FAT layout in fats_, which drives both the initial
 * placement and the later choice of cylinders to fill, so the filler leaves the pairs intact.
 * Evict works on any such path and lets a caller time the next run from a cold page cache.
 */
#include "bench_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace bench {

namespace {

// Turns a sector number into a byte offset. A short write counts as a failure too, since pwrite
// must return the full size.
void WriteAt(int fd, const uint8_t* bytes, size_t size, uint64_t lba) {
    if (pwrite(fd, bytes, size, static_cast<off_t>(lba * host::SECTOR_BYTES)) != static_cast<ssize_t>(size))
        throw std::runtime_error("cannot write the benchmark image");
}

template <typename Bytes>
void WriteAt(int fd, const Bytes& bytes, uint64_t lba) {
    WriteAt(fd, bytes.data(), bytes.size(), lba);
}

// `size` FAT-like sectors: 16-bit entries counting on from `seed`, the first sector
// opening with the signature.
std::vector<uint8_t> FatCopy(uint32_t size, uint16_t seed) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size * size_t{host::SECTOR_BYTES});
    for (uint32_t k = 0; k < size; ++k) {
        // A sector holds 256 entries, so each one continues where the last stopped: with seed 7,
        // sector 1 starts at 263. The cast wraps the count at 65536.
        const testing_support::Sector s = testing_support::FatSector(static_cast<uint16_t>(seed + k * 256), k == 0);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    return bytes;
}

}  // namespace

// sectors_ is declared before file_, so it is already set when file_ takes its size from it. The
// layout below needs more than three cylinders; one GiB gives 130, which puts the FATs at
// cylinders 1, 43, 86 and 127.
BenchImage::BenchImage(uint64_t gibibytes)
    : sectors_(gibibytes * SECTORS_PER_GIB), file_(sectors_) {
    const uint64_t c = Cylinders();
    fats_ = {
        {1, 1, 2000, {}},
        {c / 3, 32, 3000, {100, 101}},
        {2 * c / 3, 64, 4000, {}},
        {c - 3, 95, 2500, {2499}},
    };
    for (size_t i = 0; i < fats_.size(); ++i) Place(fats_[i], static_cast<uint16_t>(7 * i));
}

void BenchImage::Place(const PlacedFat& fat, uint16_t seed) const {
    const int fd = open(Path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the benchmark image");
    const std::vector<uint8_t> copy = FatCopy(fat.size, seed);
    WriteAt(fd, copy, fat.Start());
    WriteAt(fd, copy, fat.Start() + fat.size);
    // Must follow the copy writes, which would otherwise overwrite the filler.
    for (uint32_t k : fat.fdiskFilled) WriteAt(fd, testing_support::FilledSector(0xF6), fat.Start() + k);
    close(fd);
}

void BenchImage::FillCandidateRegions() const {
    const int fd = open(Path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the benchmark image");
    const std::vector<uint8_t> data(8 * host::SECTOR_BYTES, 0x5A);
    for (uint64_t c = 0; c < Cylinders(); ++c) {
        bool nearFat = false;
        // Skips from one cylinder before a FAT to three after it: a FAT at cylinder 43 keeps 42 to
        // 46 unfilled.
        for (const PlacedFat& fat : fats_) nearFat = nearFat || (c + 1 >= fat.cylinder && c <= fat.cylinder + 3);
        if (nearFat) continue;
        const uint64_t first = c * SECTORS_PER_CYLINDER + (c == 0 ? SECTORS_PER_TRACK : 0);
        for (uint64_t offset : {uint64_t{1}, uint64_t{32}, uint64_t{64}, uint64_t{95}}) WriteAt(fd, data, first + offset);
    }
    close(fd);
}

RandomImage::RandomImage(uint64_t gibibytes) : file_(gibibytes * SECTORS_PER_GIB) {
    const int fd = open(Path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the benchmark image");
    std::vector<uint64_t> chunk((1 << 20) / sizeof(uint64_t));
    // A fixed nonzero start makes the data the same on every run; xorshift never leaves a zero
    // state.
    uint64_t x = 0x9E3779B97F4A7C15u;
    for (uint64_t done = 0; done < gibibytes << 30; done += 1 << 20) {
        for (uint64_t& word : chunk) {  // xorshift64
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            word = x;
        }
        if (pwrite(fd, chunk.data(), 1 << 20, static_cast<off_t>(done)) != 1 << 20)
            throw std::runtime_error("cannot write the benchmark image");
    }
    close(fd);
}

void Evict(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The sync comes first because POSIX_FADV_DONTNEED does not drop dirty pages. Offset 0 with
    // length 0 covers the whole file.
    if (fd < 0 || fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
        throw std::runtime_error("cannot evict " + path + " from the page cache");
    close(fd);
}

}  // namespace bench
