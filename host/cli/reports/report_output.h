// The report on standard output: the program's bytes as they are, or with each CR LF
// line end written as LF (--lf).
#pragma once

#include <cstddef>
#include <string>

namespace host {

class ReportOutput {
public:
    explicit ReportOutput(bool lfLineEnds, int fd = 1) : lfLineEnds_(lfLineEnds), fd_(fd) {}
    ~ReportOutput() { Finish(); }
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    void Write(const char* bytes, size_t count);
    // Writes a CR held back at the end of the last piece.
    void Finish();
    // The errno of the first write that failed, 0 while every byte went out.
    int WriteError() const { return writeError_; }

private:
    void WriteAll(const char* bytes, size_t count);

    bool lfLineEnds_;
    int fd_;
    bool heldCr_ = false;  // a piece ended in CR: dropped if the next one opens with LF
    int writeError_ = 0;
};

}  // namespace host
