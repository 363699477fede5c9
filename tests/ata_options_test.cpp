// The host program's --ata option: parsing, and whole runs of the program itself with
// drives on the ATA positions.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ata_fixture.h"
#include "host/cli/options/machine_options.h"

namespace {

using testing_support::Banner;
using testing_support::Lines;
using testing_support::TempImage;

// Error texts are compared in full, since the user sees them as they are. The second half checks
// what an accepted command line leaves in the options.
TEST(AtaOption, NamesAPositionAndAPath) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // "" when accepted
    };
    // The split is at the first '=', so a path may contain more of them, as in PS=x=y. Position
    // names must be upper case in the option, although the program's own argument may be lower
    // case. A position without a path, or given twice, is an error.
    const Case cases[] = {
        {{"--ata", "PM=a.img", "--ata", "SS=/dev/sdb", "PM"}, ""},
        {{"--ata", "PS=x=y", "PS"}, ""},
        {{"--ata", "pm=a.img"}, "malformed ATA drive 'pm=a.img' (POS=PATH, POS one of PM, PS, SM, SS)"},
        {{"--ata", "XX=a.img"}, "malformed ATA drive 'XX=a.img' (POS=PATH, POS one of PM, PS, SM, SS)"},
        {{"--ata", "PM"}, "malformed ATA drive 'PM' (POS=PATH, POS one of PM, PS, SM, SS)"},
        {{"--ata", "PM="}, "malformed ATA drive 'PM=' (POS=PATH, POS one of PM, PS, SM, SS)"},
        {{"--ata"}, "option --ata needs a value"},
        {{"--ata", "SM=a", "--ata", "SM=b"}, "ATA position SM given twice"},
    };
    for (const Case& c : cases) {
        host::MachineOptions options;
        std::string error;
        const bool accepted = host::ParseMachineOptions(c.args, options, error);
        // An empty expected text stands for success, so one field gives both the verdict and the
        // message.
        EXPECT_EQ(accepted, c.error[0] == '\0') << c.args[1];
        EXPECT_EQ(error, c.error) << c.args[1];
    }
    // Fresh objects, so that nothing from the table above is counted among the drives.
    host::MachineOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseMachineOptions({"--ata", "PS=x=y", "--ata", "SM=b", "ps"}, options, error));
    // The size is asserted before the elements are indexed. Drives are kept in the order of the
    // command line.
    ASSERT_EQ(options.ata.size(), 2u);
    EXPECT_EQ(options.ata[0].position, host::AtaPosition::PS);
    EXPECT_EQ(options.ata[0].path, "x=y");
    EXPECT_EQ(options.ata[1].position, host::AtaPosition::SM);
    // What follows the options is handed on as typed; "ps" is not turned into upper case here.
    EXPECT_EQ(options.commandTail, "ps");
    EXPECT_NE(host::HelpText().find("--ata POS=PATH"), std::string::npos);
}

// `code` stays -1 when the program could not be started or did not exit normally, a value no exit
// status can have.
struct ProgramResult {
    std::string output;
    int code = -1;
};

// Runs the host program with `environment` assignments in front and stderr joined to stdout.
ProgramResult RunProgram(const std::string& environment, const std::string& args) {
    // KALDERON and KDHEADS are removed first, so that the settings of whoever runs the tests
    // cannot change a result; the case's own assignments follow and win. QUORVAN_PROGRAM is a
    // string literal joined to its neighbours by the preprocessor's literal concatenation.
    const std::string command = "env -u KALDERON -u KDHEADS " + environment + " " QUORVAN_PROGRAM " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ProgramResult result;
    if (pipe == nullptr) return result;
    char chunk[4096];
    // The output is appended by byte count, not as a C string, and the loop ends when fread
    // returns 0.
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, n);
    // pclose waits for the child and returns a wait status, not an exit code. WEXITSTATUS has a
    // meaning only after WIFEXITED says yes.
    const int status = pclose(pipe);
    if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
    return result;
}

// The FAT disk is on SS and a blank one on SM, so a report of the FAT disk also proves that the
// slave and not the master was read.
TEST(AtaProgram, AttachesDrivesOnThePositionsGiven) {
    TempImage fatDisk(ata_testing::FAT_DISK_SECTORS), blankDisk(ata_testing::FAT_DISK_SECTORS);
    ata_testing::WriteFatDisk(fatDisk);
    const std::string drives = "--ata SM=" + blankDisk.Path() + " --ata SS=" + fatDisk.Path();
    const std::string ssLine = "Disk number: SS  Cylinders: 30   Heads: 16   Sectors: 63 ";
    const std::string windowsLine = "OS:  DOS 0.00   WINDOWS 4.10      MB: 15 ";
    const std::string refused = Banner() + Lines({"The option can be used in DOS mode."});
    struct Case {
        const char* environment;
        std::string args;
        std::string output;
        int code;
    };
    // Messages of the host program come before the banner, and a path that cannot be opened ends
    // the run before any banner. Under Windows an ATA position needs KALDERON to be exactly
    // "meadow"; "Meadow" is refused. The lower-case argument "ss" is still shown as SS in the
    // report.
    const Case cases[] = {
        {"", drives + " SS", ata_testing::FatDiskReport(ssLine), 0},
        {"", drives + " PM",
         "quorvan: ATA position PM has no drive: attach one with --ata PM=PATH\n" + Banner() + Lines({"Disk not found."}),
         1},
        {"", "--windows 4.10 " + drives + " SS", refused, 1},
        {"KALDERON=Meadow", "--windows 4.10 " + drives + " ss", refused, 1},
        {"KALDERON=meadow", "--windows 4.10 " + drives + " ss", ata_testing::FatDiskReport(ssLine, windowsLine), 0},
        {"", "--ata PM=/nonexistent/disk.img PM", "quorvan: cannot open /nonexistent/disk.img: No such file or directory\n",
         1},
    };
    for (const Case& c : cases) {
        const ProgramResult result = RunProgram(c.environment, c.args);
        EXPECT_EQ(result.output, c.output) << c.environment << " " << c.args;
        EXPECT_EQ(result.code, c.code) << c.environment << " " << c.args;
    }
}

}  // namespace
