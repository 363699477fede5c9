// The host program's own command line: machine options before the words that DOS
// would hand over, and a one-line message with exit code 1 for anything it cannot use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "host/cli/machine_options.h"
#include "test_support.h"

namespace {

using host::MachineOptions;

TEST(MachineOptions, JoinsTheWordsAfterTheOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string tail;
        size_t disks;
    };
    const Case cases[] = {
        {{"--disk", "a.img", "1"}, "1", 1},
        {{"--disk", "a.img", "--", "--disk", "x"}, "--disk x", 1},
        {{"--disk", "a", "--disk", "b", "2", "0", "1", "2", "100"}, "2 0 1 2 100", 2},
        {{"1", "--disk", "a"}, "1 --disk a", 0},
        {{}, "", 0},
        {{"--windows-nt", "1"}, "1", 0},
    };
    for (const Case& c : cases) {
        MachineOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseMachineOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.commandTail, c.tail);
        EXPECT_EQ(options.disks.size(), c.disks);
    }
}

TEST(MachineOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate", "1"},
        {"--disk"},
        {"--bios-chs", "10/16/63", "1"},
        {"--disk", "a", "--bios-chs", "10/16"},
        {"--disk", "a", "--bios-chs", "0/16/63"},
        {"--disk", "a", "--bios-chs", "10/257/63"},
        {"--disk", "a", "--bios-chs", "10/16/64"},
        {"--disk", "a", "--bios-chs", "10/-1/63"},
        {"--no-edd"},
        {"--dos", "7"},
        {"--dos", "7.1"},
        {"--dos", "256.00"},
        {"--windows", "x.10"},
        {"--disk", "a", "--disk", "b", "--disk", "c", "--disk", "d", "--disk", "e"},
        {"1", std::string(130, 'X')},
    };
    for (const auto& args : cases) {
        MachineOptions options;
        std::string error;
        EXPECT_FALSE(host::ParseMachineOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(MachineOptions, ParsesGeometryAndVersions) {
    host::BiosGeometry g;
    ASSERT_TRUE(host::ParseChs("300000/256/0", g));
    EXPECT_EQ(g.cylinders, 300000u);
    EXPECT_EQ(g.heads, 256u);
    EXPECT_EQ(g.sectors, 0u);
    host::Version v;
    ASSERT_TRUE(host::ParseVersion("7.10", v));
    EXPECT_EQ(v.major, 7);
    EXPECT_EQ(v.minor, 10);
    ASSERT_TRUE(host::ParseVersion("3.100", v));
    EXPECT_EQ(v.minor, 100);
}

struct ProgramRun {
    std::string out, err;
    int code;
};

ProgramRun RunProgramBinary(const std::string& args) {
    testing_support::TempImage errors(0);
    const std::string errPath = errors.Path() + ".err";
    const std::string command = std::string(QUORVAN_PROGRAM) + " " + args + " 2>" + errPath;
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.out.append(chunk.data(), n);
    run.code = WEXITSTATUS(pclose(pipe));
    FILE* err = fopen(errPath.c_str(), "r");
    while (err != nullptr && (n = fread(chunk.data(), 1, chunk.size(), err)) > 0) run.err.append(chunk.data(), n);
    if (err != nullptr) fclose(err);
    return run;
}

TEST(HostProgram, BadMachineOptionsStopBeforeTheCoreRuns) {
    const char* cases[] = {"--disk /nonexistent/disk.img 1", "--frobnicate 1", "--disk", "--dos 7 1", "--disk /tmp 1"};
    for (const char* args : cases) {
        const ProgramRun run = RunProgramBinary(args);
        EXPECT_EQ(run.code, 1) << args;
        EXPECT_EQ(run.out, "") << args;
        ASSERT_FALSE(run.err.empty()) << args;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.err.rfind("quorvan: ", 0), 0u) << run.err;
    }
}

// A CR or an escape sequence in a refused word would break the message or rewrite the
// terminal: it is shown as \xHH.
TEST(HostProgram, ShowsTheControlBytesOfARefusedWordEscaped) {
    const ProgramRun run = RunProgramBinary("\"$(printf '%b' '--he\\rlp\\033[2J')\" 1");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find("--he\\x0Dlp\\x1B[2J"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find_first_of("\r\x1B"), std::string::npos) << run.err;
}

TEST(HostProgram, AnswersHelpAndVersionOnItsOwn) {
    const ProgramRun help = RunProgramBinary("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--bios-chs C/H/S"), std::string::npos);
    const ProgramRun version = RunProgramBinary("--version 1");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "quorvan 1.22\n");
}

TEST(HostProgram, RunsTheCoreOnTheAttachedDisk) {
    testing_support::TempImage image(20160);
    const ProgramRun run = RunProgramBinary("--disk " + image.Path() + " --dos 6.22 -- 1");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, testing_support::Banner() +
                           testing_support::Header("OS:  DOS 6.22      MB: 10 ",
                                                   "Disk number: 1   Cylinders: 20   Heads: 16   Sectors: 63 ") +
                           testing_support::Lines({"None found."}));
}

TEST(HostProgram, SaysWhyARepairCouldNotWrite) {
    testing_support::TempImage image(20160);
    for (uint64_t i = 0; i < 4; ++i) {
        image.Write(64 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
        image.Write(68 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
    }
    image.Write(65, testing_support::FilledSector(0xF6));
    const std::vector<uint8_t> before = image.Contents();
    const int holder = open(image.Path().c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);  // another program holds the disk

    const ProgramRun run = RunProgramBinary("--disk " + image.Path() + " 1 0 1 2 4 repair");
    close(holder);
    EXPECT_EQ(run.code, 0);
    const std::string summary = "\r\n\r\nSectors repaired:   0 \r\n";
    ASSERT_GE(run.out.size(), summary.size());
    EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary);
    EXPECT_EQ(run.err, "quorvan: the disk could not be opened for writing, nothing was written: " + image.Path() +
                           ": in use by another program\n");
    EXPECT_TRUE(image.Contents() == before);
}

}  // namespace
