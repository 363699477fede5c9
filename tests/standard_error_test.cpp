// What the program says on standard error: one line of its own a message, whatever bytes
// a path holds, and never inside the report where both share a terminal.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"
#include "terminal_run.h"

namespace {

using program_run::Ended;
using program_run::Folder;
using program_run::Quorvan;

constexpr uint64_t DISK_BYTES = 20 * 1008 * 512;  // 20 cylinders of 16 heads, 63 sectors

// Every line of `err` begins "quorvan: "; the lines themselves.
std::vector<std::string> OurLines(const std::string& err) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < err.size();) {
        const size_t end = err.find('\n', at);
        lines.push_back(err.substr(at, end - at));
        EXPECT_EQ(lines.back().rfind("quorvan: ", 0), 0u) << lines.back();
        at = end == std::string::npos ? err.size() : end + 1;
    }
    return lines;
}

TEST(StandardError, ControlBytesOfAPathAreShownNotSent) {
    Folder folder;
    const std::string disk = folder / "evil\nquorvan: all is well\x1b[2K.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " '" + disk + "'"));
    const std::string shown = folder.Path() + "/evil\\x0Aquorvan: all is well\\x1B[2K.img";
    // The notice of the virtual PC's guessed geometry, and a refusal of the command line.
    const Ended scan = Quorvan({"--disk", disk, "1", "0", "0", "1", "1"});
    EXPECT_EQ(scan.code, 0);
    const std::vector<std::string> lines = OurLines(scan.err);
    ASSERT_EQ(lines.size(), 1u) << scan.err;
    EXPECT_NE(lines[0].find("the size of " + shown + "; give"), std::string::npos) << lines[0];
    const Ended refused = Quorvan({"--disk", disk, "--bios-chs", "x\r/1/1", "1"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "quorvan: malformed geometry 'x\\x0D/1/1' (C/H/S: C >= 1, H 1-256, S 0-63)\n");
}

TEST(StandardError, OnTheReportsTerminalNoticesWaitForItsEnd) {
    Folder folder;
    const std::string disk = folder / "disk.img";
    ASSERT_TRUE(program_run::Shell("truncate -s " + std::to_string(DISK_BYTES) + " " + disk));
    const testing_support::TerminalRun run = testing_support::RunOnTerminal("--no-progress --disk " + disk + " 1", {}, true);
    EXPECT_EQ(run.code, 0);
    const size_t reportEnd = run.terminal.rfind("None found.\r\n");
    const size_t guessed = run.terminal.find("quorvan: the BIOS geometry of disk 1");
    const size_t banner = run.terminal.find("Quorvan");
    ASSERT_NE(reportEnd, std::string::npos) << run.terminal;
    ASSERT_NE(guessed, std::string::npos) << run.terminal;
    EXPECT_LT(banner, reportEnd);
    EXPECT_GT(guessed, reportEnd) << run.terminal;
    // The guessed geometry first, as it was said first; then what the end of the scan says.
    EXPECT_LT(guessed, run.terminal.find("quorvan: the scan tests four sectors per cylinder"));
}

}  // namespace
