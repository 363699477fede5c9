#include "host/storage/stride_prefetch.h"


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

// Looks for the shortest cycle; on finding one, advises its next CYCLES_AHEAD cycles.
void StridePrefetch::Detect(int fd, uint64_t fileBytes) {
    period_ = 0;
    for (size_t period = 1; period <= MAX_PERIOD && 3 * period <= count_; ++period) {
        if (Back(0).offset <= Back(period).offset) continue;
        const uint64_t stride = Back(0).offset - Back(period).offset;
        if (!Repeats(period, stride)) continue;
        period_ = period;
        stride_ = stride;
        for (size_t j = 0; j < period; ++j)
            for (uint64_t m = 1; m <= CYCLES_AHEAD; ++m) Advise(fd, fileBytes, Back(j).offset + m * stride, Back(j).length);
        return;
    }
}

void StridePrefetch::Advise(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length) {
    if (offset >= fileBytes) return;
    const uint64_t room = fileBytes - offset;
    ++advised_;
    if (fd < 0) return;
    if (!worker_) worker_ = std::make_unique<AdviceWorker>(fd);
    worker_->Queue(offset, room < length ? room : length);
}

void StridePrefetch::Note(int fd, uint64_t fileBytes, uint64_t offset, uint32_t length) {
    history_[count_ % HISTORY] = {offset, length};
    ++count_;
    // While the pattern holds, each read advises the one CYCLES_AHEAD cycles after it.
    if (period_ > 0 && count_ > period_ && Back(0).length == Back(period_).length &&
        Back(0).offset == Back(period_).offset + stride_)
        Advise(fd, fileBytes, offset + CYCLES_AHEAD * stride_, length);
    else
        Detect(fd, fileBytes);
    if (worker_) worker_->Hand();
}

}  // namespace host
