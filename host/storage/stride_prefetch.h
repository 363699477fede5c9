// Prefetch for reads that repeat at a fixed stride, as the whole-disk scan's few sectors
// per cylinder do: once the pattern is seen, the same sectors of the cylinders ahead are
// advised to the kernel (POSIX_FADV_WILLNEED, from a thread of their own), so that a cold
// device has many of them in flight instead of waiting for one read at a time. What a
// read returns does not change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/storage/advice_worker.h"

namespace host {

class StridePrefetch {
public:
    static constexpr size_t MAX_PERIOD = 8;     // reads in one cycle of the pattern
    static constexpr uint64_t CYCLES_AHEAD = 32;

    // Notes a read of `length` bytes at `offset` of `fd`, a file of `fileBytes` bytes
    // (fd -1: only counted, for tests).
    void Note(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length);

    uint64_t Stride() const { return period_ > 0 ? stride_ : 0; }  // 0 while no pattern holds
    uint64_t Advised() const { return advised_; }                   // advice calls made

private:
    struct Access {
        uint64_t offset;
        uint32_t length;
    };
    static constexpr size_t HISTORY = 3 * MAX_PERIOD;  // a pattern must hold for three cycles

    const Access& Back(size_t n) const { return history_[(count_ - 1 - n) % HISTORY]; }
    bool Repeats(size_t period, uint64_t stride) const;
    void Detect(int fd, uint64_t fileBytes);
    void Advise(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length);

    std::array<Access, HISTORY> history_{};
    size_t count_ = 0;  // reads noted so far
    size_t period_ = 0;
    uint64_t stride_ = 0;
    uint64_t advised_ = 0;
    std::unique_ptr<AdviceWorker> worker_;  // started with the first advice on a real file
};

}  // namespace host
