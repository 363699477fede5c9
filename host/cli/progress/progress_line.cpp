#include "host/cli/progress/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "host/storage/full_transfer.h"

namespace host {

namespace {

constexpr size_t DEFAULT_COLUMNS = 80;

size_t TerminalColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return DEFAULT_COLUMNS;
}

}  // namespace

ProgressLine::ProgressLine(const RunRecord& record, int fd, Clock now)
    : record_(record), fd_(fd), now_(std::move(now)), columns_(TerminalColumns(fd)) {}

void ProgressLine::ScanPosition(int32_t, int32_t) { Update(); }

void ProgressLine::PairPosition(int32_t, int32_t) { Update(); }

// A repair's pass may follow: its line is drawn at its first pair.
void ProgressLine::Examination(const platform::ExaminationNote&) {
    Hide();
    drawnOnce_ = false;
}

// The first note draws at once, later ones once a redraw period has passed.
void ProgressLine::Update() {
    const auto now = now_();
    if (drawnOnce_ && now - lastDraw_ < REDRAW_PERIOD) return;
    const std::string text = ProgressText(record_, {ScanPace(now)});
    if (text.empty()) return;
    drawnOnce_ = true;
    lastDraw_ = now;
    Put(text);
}

// Sectors per second between the oldest drawing of the last RATE_WINDOW (or the one
// before this, when all are older) and now.
double ProgressLine::ScanPace(std::chrono::steady_clock::time_point now) {
    if (record_.scanLba < 0) return 0;
    samples_.push_back({now, record_.scanLba});
    while (samples_.size() > 2 && now - samples_.front().time > RATE_WINDOW) samples_.pop_front();
    const Sample& from = samples_.front();
    const double seconds = std::chrono::duration<double>(now - from.time).count();
    return seconds > 0 ? (record_.scanLba - from.lba) / seconds : 0;
}

// The last column is left free, so that the cursor never wraps to the next line.
void ProgressLine::Put(const std::string& text) {
    const std::string shown = text.substr(0, columns_ - 1);
    std::string line = "\r" + shown;
    if (shown.size() < shownLength_) line += std::string(shownLength_ - shown.size(), ' ') + "\r" + shown;
    WriteStream(fd_, line.data(), line.size());
    shownLength_ = shown.size();
}

void ProgressLine::Hide() {
    if (shownLength_ == 0) return;
    std::string wipe(shownLength_ + 2, ' ');  // built in place: GCC 12 misjudges "\r" + blanks at -O2
    wipe.front() = wipe.back() = '\r';
    WriteStream(fd_, wipe.data(), wipe.size());
    shownLength_ = 0;
}

}  // namespace host
