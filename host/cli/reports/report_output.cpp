#include "host/cli/reports/report_output.h"

#include "host/storage/full_transfer.h"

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
    if (writeError_ == 0) writeError_ = WriteStream(fd_, bytes, count);
}

}  // namespace host
