// A thread of its own that hands read-ahead advice (POSIX_FADV_WILLNEED) to the kernel,
// so that the kernel's work of starting those reads runs beside the scan instead of in
// it. It advises through a duplicate of the descriptor it was given, so the disk may close
// or reopen its own meanwhile.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class AdviceWorker {
public:
    explicit AdviceWorker(int fd);
    ~AdviceWorker();
    AdviceWorker(const AdviceWorker&) = delete;
    AdviceWorker& operator=(const AdviceWorker&) = delete;

    // Queues a range on the caller's side; Hand passes what is queued to the thread.
    void Queue(uint64_t offset, uint64_t length) { queued_.push_back({offset, length}); }
    void Hand();

private:
    struct Range {
        uint64_t offset;
        uint64_t length;
    };
    void Work();

    int fd_;
    std::vector<Range> queued_;  // the caller's
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Range> handed_;  // under mutex_
    bool stop_ = false;          // under mutex_
    std::thread thread_;         // started last, once the rest is set
};

}  // namespace host
