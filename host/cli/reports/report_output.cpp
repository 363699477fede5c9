#include "host/cli/reports/report_output.h"

#include <unistd.h>

#include <cerrno>

namespace host {

void ReportOutput::Write(const char* bytes, size_t count) {
    if (!lfLineEnds_) return WriteAll(bytes, count);
    if (count == 0) return;
    std::string text;
    text.reserve(count + 1);
    if (heldCr_ && bytes[0] != '\n') text += '\r';
    heldCr_ = false;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != '\r') {
            text += bytes[i];
        } else if (i + 1 == count) {
            heldCr_ = true;
        } else if (bytes[i + 1] != '\n') {
            text += '\r';
        }
    }
    WriteAll(text.data(), text.size());
}

void ReportOutput::Finish() {
    if (heldCr_) WriteAll("\r", 1);
    heldCr_ = false;
}

// The program goes on after a failed write, as on DOS; the first failure is kept for the
// end of the run.
void ReportOutput::WriteAll(const char* bytes, size_t count) {
    while (count > 0 && writeError_ == 0) {
        const ssize_t n = ::write(fd_, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeError_ = n < 0 ? errno : EIO;
            return;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

}  // namespace host
