// The report's bytes on standard output: as the program writes them, or with every CR LF
// written as LF, also where a CR and its LF come in two pieces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/cli/reports/report_output.h"

namespace {

std::string Written(bool lfLineEnds, const std::vector<std::string>& pieces) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    {
        host::ReportOutput out(lfLineEnds, fds[1]);
        for (const std::string& piece : pieces) out.Write(piece.data(), piece.size());
    }
    close(fds[1]);
    std::string bytes;
    char chunk[256];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    return bytes;
}

TEST(ReportOutput, WritesLineFeedsForLineEndsOnlyWhenAsked) {
    struct Case {
        std::vector<std::string> pieces;
        std::string lf;
    };
    const Case cases[] = {
        {{"Disk not found.", "\r\n"}, "Disk not found.\n"},
        {{"a\r\nb\r\n\r\n"}, "a\nb\n\n"},
        {{"a\r", "\nb"}, "a\nb"},      // a line end split over two pieces
        {{"a\r", "", "\n"}, "a\n"},    // an empty piece between them
        {{"a\r", "b"}, "a\rb"},        // a CR alone stays
        {{"\r\r\n"}, "\r\n"},
        {{"end\r"}, "end\r"},          // held back, then written at the end
        {{"Percent done:  10 "}, "Percent done:  10 "},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& piece : c.pieces) joined += piece;
        EXPECT_EQ(Written(false, c.pieces), joined);
        EXPECT_EQ(Written(true, c.pieces), c.lf) << joined;
    }
}

}  // namespace
