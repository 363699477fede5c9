// Prefetch for reads that repeat at a fixed stride, as the whole-disk scan's few sectors
// per cylinder do, and only while the page cache lacks them: once the pattern is seen and
// a read of it had to wait for the device, the same sectors of the cylinders ahead are
// advised to the kernel (POSIX_FADV_WILLNEED, from a thread of their own), each cycle's
// reads as one range, a batch of cycles at a time, so that a cold device has many of
// them in flight instead of waiting for one read at a time. A disk whose every read is
// cached is advised nothing, and neither is one whose reads wait only now and then (the
// kernel fails a cached read that would start its own read-ahead): it takes two reads
// that wait, close together. What a read returns does not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/storage/advice_worker.h"

namespace host {

class StridePrefetch {
public:
    static constexpr size_t MAX_PERIOD = 8;      // reads in one cycle of the pattern
    static constexpr uint64_t CYCLES_AHEAD = 128;  // how far ahead the advice reaches
    // Reads of a cycle this close (bytes between them) are advised as one range.
    static constexpr uint64_t RANGE_GAP = 64 << 10;
    // Two reads that wait within this many reads start the advice.
    static constexpr size_t WAITS_WITHIN = 2 * MAX_PERIOD;

    struct Range {
        uint64_t offset;
        uint64_t length;
        bool operator==(const Range&) const = default;
    };

    // Notes a read of `length` bytes at `offset` of `fd`, a file of `fileBytes` bytes;
    // `cached`: the page cache held all of it (fd -1: only counted, for tests).
    void Note(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, bool cached);

    uint64_t Stride() const { return period_ > 0 ? stride_ : 0; }  // 0 while no pattern holds
    uint64_t Advised() const { return advised_; }                   // ranges advised
    // While `log` is set, every range advised is appended to it.
    void LogAdvice(std::vector<Range>* log) { log_ = log; }

private:
    struct Access {
        uint64_t offset;
        uint32_t length;
    };
    static constexpr size_t HISTORY = 3 * MAX_PERIOD;  // a pattern must hold for three cycles

    const Access& Back(size_t n) const { return history_[(count_ - 1 - n) % HISTORY]; }
    bool Repeats(size_t period, uint64_t stride) const;
    bool Continues() const;
    void Detect();
    void TopUp(int fd, uint64_t fileBytes);
    void Advise(int fd, uint64_t fileBytes, uint64_t offset, uint64_t length);

    std::array<Access, HISTORY> history_{};
    size_t count_ = 0;  // reads noted so far
    size_t period_ = 0;
    uint64_t stride_ = 0;
    // The pattern's first cycle as ranges, and how far it has got and been advised, in cycles.
    std::array<Range, MAX_PERIOD> ranges_{};
    size_t rangeCount_ = 0;
    uint64_t patternReads_ = 0;
    uint64_t advisedCycles_ = 0;
    size_t waitedUntil_ = 0;  // reads noted when advice stops, unless another read waits
    size_t lastWaited_ = 0;   // reads noted when one last waited; 0: none yet
    uint64_t advised_ = 0;
    std::vector<Range>* log_ = nullptr;
    std::unique_ptr<AdviceWorker> worker_;  // started with the first advice on a real file
};

}  // namespace host
