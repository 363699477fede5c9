/*
 * Ranges pass from the caller's queued_ to handed_ under the mutex, and the thread swaps them out
 * as a batch, so the lock is not held during posix_fadvise.
 */
#include "host/storage/advice_worker.h"

#include <fcntl.h>
#include <unistd.h>

namespace host {

AdviceWorker::AdviceWorker(int fd) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)), thread_([this] { Work(); }) {}

AdviceWorker::~AdviceWorker() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Ranges already handed over are still advised before join returns; those only queued are
    // dropped.
    wake_.notify_one();
    thread_.join();
    if (fd_ >= 0) close(fd_);
}

void AdviceWorker::Hand() {
    if (queued_.empty()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        handed_.insert(handed_.end(), queued_.begin(), queued_.end());
    }
    queued_.clear();
    wake_.notify_one();
}

void AdviceWorker::Work() {
    std::vector<Range> ranges;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !handed_.empty(); });
            if (handed_.empty()) return;  // stopped, nothing left
            ranges.swap(handed_);
        }
        // Only advice: a failure costs speed, never a byte.
        for (const Range& r : ranges)
            posix_fadvise(fd_, static_cast<off_t>(r.offset), static_cast<off_t>(r.length), POSIX_FADV_WILLNEED);
        // Emptied so that the next swap leaves handed_ empty; otherwise old ranges would be
        // advised again.
        ranges.clear();
    }
}

}  // namespace host
