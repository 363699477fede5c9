#include "host/storage/stride_prefetch.h"

#include <algorithm>

namespace host {

// The last two cycles of `period` reads each lie `stride` after the cycle before them.
bool StridePrefetch::Repeats(size_t period, uint64_t stride) const {
    for (size_t j = 0; j < 2 * period; ++j) {
        const Access& now = Back(j);
        const Access& before = Back(j + period);
        if (now.length != before.length || now.offset <= before.offset || now.offset - before.offset != stride)
            return false;
    }
    return true;
}

// The read just noted lies a stride after its place in the cycle before.
bool StridePrefetch::Continues() const {
    return period_ > 0 && count_ > period_ && Back(0).length == Back(period_).length &&
           Back(0).offset == Back(period_).offset + stride_;
}

// Looks for the shortest cycle; on finding one, keeps its last cycle as ranges, reads
// close together merged.
void StridePrefetch::Detect() {
    period_ = 0;
    for (size_t period = 1; period <= MAX_PERIOD && 3 * period <= count_; ++period) {
        if (Back(0).offset <= Back(period).offset) continue;
        const uint64_t stride = Back(0).offset - Back(period).offset;
        if (!Repeats(period, stride)) continue;
        period_ = period;
        stride_ = stride;
        std::array<Access, MAX_PERIOD> cycle{};
        for (size_t j = 0; j < period; ++j) cycle[j] = Back(j);
        std::sort(cycle.begin(), cycle.begin() + period, [](const Access& a, const Access& b) {
            return a.offset < b.offset;
        });
        rangeCount_ = 0;
        for (size_t j = 0; j < period; ++j) {
            Range* last = rangeCount_ > 0 ? &ranges_[rangeCount_ - 1] : nullptr;
            if (last != nullptr && cycle[j].offset <= last->offset + last->length + RANGE_GAP) {
                last->length = std::max(last->length, cycle[j].offset + cycle[j].length - last->offset);
            } else {
                ranges_[rangeCount_++] = {cycle[j].offset, cycle[j].length};
            }
        }
        patternReads_ = 0;
        advisedCycles_ = 0;
        return;
    }
}

// Keeps the advice between half and all of CYCLES_AHEAD cycles ahead of the reads.
void StridePrefetch::TopUp(int fd, uint64_t fileBytes) {
    const uint64_t cycle = patternReads_ / period_;  // cycles since the one kept as ranges
    if (advisedCycles_ >= cycle + CYCLES_AHEAD / 2) return;
    for (uint64_t m = std::max(advisedCycles_, cycle) + 1; m <= cycle + CYCLES_AHEAD; ++m)
        for (size_t j = 0; j < rangeCount_; ++j) Advise(fd, fileBytes, ranges_[j].offset + m * stride_, ranges_[j].length);
    advisedCycles_ = cycle + CYCLES_AHEAD;
}

void StridePrefetch::Advise(int fd, uint64_t fileBytes, uint64_t offset, uint64_t length) {
    if (offset >= fileBytes) return;
    const Range range{offset, std::min(length, fileBytes - offset)};
    ++advised_;
    if (log_ != nullptr) log_->push_back(range);
    if (fd < 0) return;
    if (!worker_) worker_ = std::make_unique<AdviceWorker>(fd);
    worker_->Queue(range.offset, range.length);
}

void StridePrefetch::Note(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length, bool cached) {
    history_[count_ % HISTORY] = {offset, length};
    ++count_;
    // A read that waited soon after another keeps the advice going for the next
    // CYCLES_AHEAD cycles (of the longest pattern): as long as the device is behind, no
    // longer once the cache holds what comes.
    if (!cached) {
        if (lastWaited_ > 0 && count_ - lastWaited_ <= WAITS_WITHIN) waitedUntil_ = count_ + CYCLES_AHEAD * MAX_PERIOD;
        lastWaited_ = count_;
    }
    if (Continues()) ++patternReads_;
    else Detect();
    if (period_ == 0 || count_ > waitedUntil_) return;
    TopUp(fd, fileBytes);
    if (worker_) worker_->Hand();
}

}  // namespace host
