// The progress line on standard error: one line, redrawn in place with a carriage
// return at most a few times a second from the core's notes, and wiped when the run
// ends or before the report writes to a terminal it may share.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "host/cli/progress/progress_text.h"
#include "host/cli/watch/run_record.h"

namespace host {

class ProgressLine : public RunObserver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds REDRAW_PERIOD{250};
    static constexpr std::chrono::seconds RATE_WINDOW{5};  // the pace is taken over about this long

    // Draws on `fd` from what `record` holds (an observer ahead of this one keeps it),
    // cut to the width of the terminal there (80 columns where it has none).
    ProgressLine(const RunRecord& record, int fd, Clock now = std::chrono::steady_clock::now);
    ~ProgressLine() { Hide(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Wipes the line when it is shown; the next note draws it again.  The first note of
    // the scan, of the examination and of a repair's pass draws at once.
    void Hide();

    void ScanPosition(int32_t lba, int32_t lastLba) override;
    void PairPosition(int32_t pair, int32_t pairCount) override;
    void ScanDone(int32_t) override { Hide(); }
    void Examination(const platform::ExaminationNote&) override;
    void RepairDone(int32_t) override { Hide(); }

private:
    struct Sample {
        std::chrono::steady_clock::time_point time;
        int32_t lba;
    };

    void Update();
    double ScanPace(std::chrono::steady_clock::time_point now);
    void Put(const std::string& text);

    const RunRecord& record_;
    int fd_;
    Clock now_;
    size_t columns_;
    std::deque<Sample> samples_;  // the scan's positions at its drawings, the last RATE_WINDOW of them
    bool drawnOnce_ = false;
    std::chrono::steady_clock::time_point lastDraw_;
    size_t shownLength_ = 0;  // characters on the line now; 0: nothing shown
};

}  // namespace host
