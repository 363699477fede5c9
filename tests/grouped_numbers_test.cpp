// Every count and sector number on standard error is grouped by thousands ("sector 121,055",
// "its size, 100,800 sectors"), whichever run writes the line: runs of the sample disk,
// whose file systems lie past sector 10,000, are scanned for a bare number of five digits
// or more. Only what is not prose keeps its digits: paths, and the table as sfdisk --dump
// prints it (which sfdisk reads back).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "dos_disks.h"
#include "program_run.h"

namespace {

bool IsDumpLine(const std::string& line) {
    for (const char* key : {"label: ", "label-id: ", "device: ", "unit: ", "first-lba: ", "last-lba: ", "sector-size: "})
        if (line.rfind(std::string("quorvan: ") + key, 0) == 0) return true;
    return line.find(" : start=") != std::string::npos;
}

// Whether `line` holds a run of five digits or more that stands alone: not grouped, and
// not part of a path, a name or an option's value ("121055:cluster=4").
bool HasBareNumber(const std::string& line) {
    for (size_t at = 0; at < line.size();) {
        if (!std::isdigit(static_cast<unsigned char>(line[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        const bool joined = at > 0 && (std::isalpha(static_cast<unsigned char>(line[at - 1])) ||
                                       std::strchr(",/._~-", line[at - 1]) != nullptr);
        const bool followed = end < line.size() && std::strchr(",:", line[end]) != nullptr;
        if (end - at >= 5 && !joined && !followed) return true;
        at = end;
    }
    return false;
}

// The lines of `err`, with `folder` put aside, that hold a bare long number.
std::vector<std::string> UngroupedLines(std::string err, const std::string& folder) {
    for (size_t at; (at = err.find(folder)) != std::string::npos;) err.replace(at, folder.size(), "<folder>");
    std::vector<std::string> found;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (!IsDumpLine(line) && HasBareNumber(line)) found.push_back(line);
    return found;
}

TEST(GroupedNumbers, NoBareLongNumberInAnyLineOnStandardError) {
    program_run::Folder folder;
    const std::string disk = folder / "disk.img";
    dos_disks::MakeSampleDisk(disk);
    struct Run {
        std::vector<std::string> args;
        std::string says;  // a grouped number the run's lines hold
    };
    const Run runs[] = {
        {{"--file-systems", "--disk", disk, "1"}, "sector 121,055"},
        {{"--recover", folder / "out", "--disk", disk, "1"}, "1,005,894 bytes"},
        {{"--list", "--disk", disk, "1"}, "sector 121,055"},
        {{"--rebuild", "--dry-run", "--disk", disk, "1"}, "its size, 201,537 sectors"},
        {{"--disk", disk, "--bios-chs", "500/16/63", "1"}, "the 409,600 sectors"},  // more cylinders than it holds
        {{"--file-systems", "--geometry", "121055:cluster=2", "--disk", disk, "1"}, "sector 121,055"},
    };
    for (const Run& r : runs) {
        const program_run::Ended run = program_run::Quorvan(r.args);
        std::string command;
        for (const std::string& a : r.args) command += a + " ";
        EXPECT_NE(run.err.find(r.says), std::string::npos) << command << "\n" << run.err;
        EXPECT_EQ(UngroupedLines(run.err, folder.Path()), std::vector<std::string>{}) << command;
    }
}

// The scan itself finds what it should: a line with a bare number is caught.
TEST(GroupedNumbers, TheScanCatchesABareNumber) {
    EXPECT_EQ(UngroupedLines("quorvan: its size, 100800 sectors\nquorvan: sector 1,009\n", "/tmp/x"),
              std::vector<std::string>{"quorvan: its size, 100800 sectors"});
    EXPECT_EQ(UngroupedLines("quorvan: into /tmp/x/out/121055, 1,005,894 bytes\n", "/tmp/x"), std::vector<std::string>{});
}

}  // namespace
