// The progress line and the signals, as at a terminal: the program runs with standard
// error on a pseudo-terminal. A test hook raises SIGINT or SIGTERM after a chosen note,
// so no outcome depends on timing.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "disk_fixture.h"
#include "dos_disks.h"
#include "shell_run.h"
#include "terminal_run.h"

namespace {

using testing_support::RunOnTerminal;
using testing_support::RunProgramBinary;
using testing_support::TerminalRun;

// What a terminal was sent, taken apart: each drawing of the progress line (a carriage
// return and its text; over a longer line the text, blanks to the old length, a carriage
// return and the text once more), each wiping of it (a carriage return, blanks, a
// carriage return), and every other byte, which is the report's or a message's.
struct TerminalBytes {
    std::vector<std::string> drawings;
    std::string other;
    bool onlyProgress = true;  // nothing but drawings and wipings
    bool endsWiped = false;    // the last thing sent wiped the line
};

TerminalBytes Parse(const std::string& s) {
    TerminalBytes t;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\r' && s.compare(i + 1, 9, "quorvan: ") == 0) {
            const size_t end = std::min(s.find_first_of("\r\n", i + 1), s.size());
            std::string text = s.substr(i + 1, end - i - 1);
            i = end;
            const size_t blanks = std::min(s.find_first_not_of(' ', i), s.size());
            // A drawing over a longer line: the trailing blanks of a wiping and the text again.
            if (blanks > i && s.compare(blanks, 1, "\r") == 0 && s.compare(blanks + 1, text.size(), text) == 0)
                i = blanks + 1 + text.size();
            const size_t trimmed = text.find_last_not_of(' ');
            t.drawings.push_back(text.substr(0, trimmed == std::string::npos ? 0 : trimmed + 1));
            t.endsWiped = false;
            continue;
        }
        const size_t blanks = s[i] == '\r' ? std::min(s.find_first_not_of(' ', i + 1), s.size()) : i;
        if (blanks > i + 1 && s.compare(blanks, 1, "\r") == 0) {
            i = blanks + 1;
            t.endsWiped = true;
            continue;
        }
        t.other += s[i++];
        t.onlyProgress = false;
        t.endsWiped = false;
    }
    return t;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "quorvan: scan  37%  cylinder 150/406[  12.3 MiB/s  0:42 left]  2 FATs found"
bool IsScanDrawing(const std::string& text) {
    return text.rfind("quorvan: scan ", 0) == 0 && text.find("%  cylinder ") != std::string::npos &&
           text.find("/406  ") != std::string::npos && (EndsWith(text, " FATs found") || EndsWith(text, " FAT found"));
}

// The sample disk in its own geometry, so that no notice about a guessed one comes.
std::string Disk(const std::string& path) { return "--disk " + path + " --bios-chs 406/16/63"; }

class TerminalRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample = testdisk::TempPath("progress-sample.img");
        dos_disks::MakeSampleDisk(sample);
    }
    static std::string sample;
};
std::string TerminalRunTest::sample;

TEST_F(TerminalRunTest, AScanDrawsItsLineAndWipesItWhileTheReportStaysAsItIs) {
    const TerminalRun run = RunOnTerminal(Disk(sample) + " 1");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, RunProgramBinary(Disk(sample) + " 1").out);
    const TerminalBytes t = Parse(run.terminal);
    ASSERT_FALSE(t.drawings.empty()) << run.terminal;
    EXPECT_EQ(t.drawings[0], "quorvan: scan   0%  cylinder 0/406  0 FATs found");
    EXPECT_TRUE(t.onlyProgress) << run.terminal;
    EXPECT_TRUE(t.endsWiped);
    // Every later drawing names a cylinder of the disk and the FATs found by then.
    for (const std::string& drawing : t.drawings) EXPECT_TRUE(IsScanDrawing(drawing)) << drawing;
}

TEST_F(TerminalRunTest, OnlyWhereAskedOrOnATerminal) {
    EXPECT_EQ(RunOnTerminal("--no-progress " + Disk(sample) + " 1").terminal, "");
    const testing_support::ProgramRun piped = RunProgramBinary(Disk(sample) + " 1");
    EXPECT_EQ(piped.err, "");
    const testing_support::ProgramRun asked = RunProgramBinary("--progress " + Disk(sample) + " 1");
    EXPECT_EQ(asked.out, piped.out);
    const TerminalBytes t = Parse(asked.err);
    ASSERT_FALSE(t.drawings.empty());
    EXPECT_EQ(t.drawings[0], "quorvan: scan   0%  cylinder 0/406  0 FATs found");
    EXPECT_TRUE(t.onlyProgress && t.endsWiped);
}

TEST_F(TerminalRunTest, TheLineMakesWayForAReportOnTheSameTerminal) {
    for (const std::string words : {"1", "1 1 0 2 99"}) {
        const TerminalRun run = RunOnTerminal(Disk(sample) + " " + words, {}, true);
        EXPECT_EQ(run.code, 0);
        const TerminalBytes t = Parse(run.terminal);
        EXPECT_FALSE(t.drawings.empty());
        EXPECT_EQ(t.other, RunProgramBinary(Disk(sample) + " " + words).out);
    }
}

TEST_F(TerminalRunTest, ARepairShowsItsOwnLine) {
    const std::string disk = testdisk::TempPath("progress-repair.img");
    dos_disks::CopyDisk(sample, disk);
    const std::string journal = testdisk::TempPath("progress-repair.qvu");
    const TerminalRun run = RunOnTerminal(Disk(disk) + " --undo " + journal + " 1 1 0 2 99 repair");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("Sectors repaired:   3 \r\n"), std::string::npos);
    const TerminalBytes t = Parse(run.terminal);
    ASSERT_FALSE(t.drawings.empty());
    EXPECT_EQ(t.drawings[0], "quorvan: examination   0%  pair 1/99");
    EXPECT_NE(std::find(t.drawings.begin(), t.drawings.end(), "quorvan: REPAIR   0%  pair 1/99  0 sectors written"),
              t.drawings.end())
        << run.terminal;
    EXPECT_TRUE(t.endsWiped);
    // The journal's notice at the lock finds the line wiped, on a line of its own.
    EXPECT_EQ(t.other, "quorvan: undo journal " + journal + " (undo with: quorvan --restore " + journal + " --disk " +
                           disk + ")\n");
}

TEST_F(TerminalRunTest, ASignalStopsTheScanAtItsNextCylinder) {
    for (const auto& [signal, number] : {std::pair{"INT", SIGINT}, std::pair{"TERM", SIGTERM}}) {
        const std::string json = testdisk::TempPath(std::string("stopped-") + signal + ".json");
        const TerminalRun run =
            RunOnTerminal("--json " + json + " " + Disk(sample) + " 1",
                          {{"QUORVAN_TEST_SIGNAL", std::string(signal) + ":scan:100"}}, false, "", true);
        // It dies by the signal once it has said where it stopped, as the shell expects.
        EXPECT_EQ(run.signal, number);
        // The line is wiped before the message; the report holds what was found by then.
        const std::string message = std::string("quorvan: stopped by SIG") + signal +
                                    " at cylinder 100 of 406 (24%), 1 FAT found so far\n";
        ASSERT_TRUE(EndsWith(run.terminal, message)) << run.terminal;
        const TerminalBytes t = Parse(run.terminal.substr(0, run.terminal.size() - message.size()));
        EXPECT_TRUE(t.onlyProgress && t.endsWiped);
        const std::string full = RunProgramBinary(Disk(sample) + " 1").out;
        const std::string firstRow = "    1   0  2       99       96            3        0\r\n";
        ASSERT_NE(full.find(firstRow), std::string::npos);
        EXPECT_EQ(run.out, full.substr(0, full.find(firstRow) + firstRow.size()));

        std::ifstream in(json);
        const nlohmann::json report = nlohmann::json::parse(in).at("quorvan");
        EXPECT_EQ(report["interrupted"], true);
        EXPECT_EQ(report["exit_code"], 128 + number);  // 130, 143: what a shell shows for it
        EXPECT_EQ(report["fats"].size(), 1u);
        EXPECT_TRUE(report["unreadable_candidates"].is_null());
    }
}

TEST_F(TerminalRunTest, ADeepScanShowsTheSameLineAndStopsAtItsNextPosition) {
    const TerminalRun run =
        RunOnTerminal("--deep " + Disk(sample) + " 1", {{"QUORVAN_TEST_SIGNAL", "INT:scan:10"}}, false, "", true);
    EXPECT_EQ(run.signal, SIGINT);
    // Positions every 4096 sectors: the tenth at 36864, the stop at the eleventh, 40960.
    const std::string message = "quorvan: stopped by SIGINT at cylinder 40 of 406 (10%), 1 FAT found so far\n";
    ASSERT_TRUE(EndsWith(run.terminal, message)) << run.terminal;
    const TerminalBytes t = Parse(run.terminal.substr(0, run.terminal.size() - message.size()));
    ASSERT_FALSE(t.drawings.empty());
    EXPECT_EQ(t.drawings[0], "quorvan: scan   0%  cylinder 0/406  0 FATs found");
    for (const std::string& drawing : t.drawings) EXPECT_TRUE(IsScanDrawing(drawing)) << drawing;
    EXPECT_TRUE(t.onlyProgress && t.endsWiped);
}

TEST_F(TerminalRunTest, ASignalDuringARepairLetsTheSectorBeingWrittenFinish) {
    const std::string disk = testdisk::TempPath("stopped-repair.img");
    dos_disks::CopyDisk(sample, disk);
    const testdisk::Image before = testdisk::ReadImage(disk);
    const std::string json = testdisk::TempPath("stopped-repair.json");
    const std::string journal = testdisk::TempPath("stopped-repair.qvu");
    // The signal comes as the pass takes its sixth pair, whose copy-1 sector (LBA 1014) is
    // fdisk's filler: that sector is written, and nothing after it.
    const TerminalRun run =
        RunOnTerminal("--no-progress --json " + json + " --undo " + journal + " " + Disk(disk) + " 1 1 0 2 99 repair",
                      {{"QUORVAN_TEST_SIGNAL", "TERM:pair:105"}}, false, "", true);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.terminal,
              "quorvan: undo journal " + journal + " (undo with: quorvan --restore " + journal + " --disk " + disk +
                  ")\n"
                  "quorvan: stopped by SIGTERM at pair 6 of 99 of REPAIR: 1 sector written, the last at LBA 1,014, "
              "none half written\n");
    EXPECT_EQ(testdisk::ChangedSectors(before, testdisk::ReadImage(disk)), std::set<uint64_t>{1014});
    EXPECT_EQ(run.out.find("Sectors repaired"), std::string::npos);

    std::ifstream in(json);
    const nlohmann::json report = nlohmann::json::parse(in).at("quorvan");
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["repair_pass"]["writes"], nlohmann::json::parse(R"([{"lba": 1014, "copy": 1, "written": true}])"));
    EXPECT_TRUE(report["repair_pass"]["repaired"].is_null());
    EXPECT_EQ(report["exit_code"], 128 + SIGTERM);
    EXPECT_EQ(report["undo_journal"], journal);
    // The journal holds the one sector written, whole, and gives it back.
    const testing_support::ProgramRun restore = RunProgramBinary("--restore " + journal + " --disk " + disk);
    EXPECT_EQ(restore.code, 0) << restore.err;
    EXPECT_NE(restore.out.find("restored sector 1014 (written by the run)"), std::string::npos) << restore.out;
    EXPECT_TRUE(dos_disks::SameDisks(disk, sample));
}

TEST_F(TerminalRunTest, ASignalDuringTheExaminationStopsBeforeAnyWrite) {
    const std::string disk = testdisk::TempPath("stopped-examination.img");
    dos_disks::CopyDisk(sample, disk);
    const TerminalRun run = RunOnTerminal("--no-progress --no-undo " + Disk(disk) + " 1 1 0 2 99 repair",
                                          {{"QUORVAN_TEST_SIGNAL", "INT:pair:40"}}, false, "", true);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.terminal, "quorvan: stopped by SIGINT at pair 41 of 99 of the examination; nothing was written\n");
    EXPECT_TRUE(dos_disks::SameDisks(disk, sample));
}

// A background job of a script starts with SIGINT ignored: the signal must not stop it.
TEST_F(TerminalRunTest, ASignalIgnoredAtTheStartStaysIgnored) {
    const TerminalRun run = RunOnTerminal("--no-progress " + Disk(sample) + " 1",
                                          {{"QUORVAN_TEST_SIGNAL", "INT:scan:100"}}, false, "trap '' INT;", true);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, RunProgramBinary(Disk(sample) + " 1").out);
    EXPECT_EQ(run.terminal.find("stopped"), std::string::npos) << run.terminal;
}

}  // namespace
