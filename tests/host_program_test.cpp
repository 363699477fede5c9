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

#include "host/cli/options/machine_options.h"
#include "host/cli/options/option_values.h"
#include "program_run.h"
#include "shell_run.h"
#include "test_support.h"

namespace {

using host::MachineOptions;

// Each row gives the words of a command line, the tail the program gets from them, joined by
// single spaces, the number of disks attached and the hints expected. Paths such as a.img are
// plain words here: no image is made for them.
TEST(MachineOptions, JoinsTheWordsAfterTheOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string tail;
        size_t disks;
        std::vector<std::string> hints;
    };
    const std::string noDisk1 = "BIOS disk 1 is not attached: attach an image file or a block device with --disk PATH";
    const std::string lateDisk =
        "--disk after the command words goes to the program as one of its words; machine options come first";
    // The row "1 --disk a" attaches nothing, yet expects only the hint about the late option, not
    // the one about the missing disk as well. The row with "SS=x" and "ss" shows that the case of
    // a position's letters does not matter.
    const Case cases[] = {
        {{"--disk", "a.img", "1"}, "1", 1, {}},
        {{"--disk=a.img", "--bios-chs=10/16/63", "1"}, "1", 1, {}},
        {{"--disk", "a.img", "--", "--disk", "x"}, "--disk x", 1, {}},
        {{"--disk", "a", "--disk", "b", "2", "0", "1", "2", "100"}, "2 0 1 2 100", 2, {}},
        // The words after the first one that is not an option go on as they are.
        {{"1", "--disk", "a"}, "1 --disk a", 0, {lateDisk}},
        {{"--disk", "a", "1", "0", "1", "2", "--disk=b", "repair"}, "1 0 1 2 --disk=b repair", 1,
         {"--disk after the command words goes to the program as one of its words; machine options come first"}},
        {{"--disk", "a", "1", "-h", "--", "-V"}, "1 -h -- -V", 1, {}},
        {{"--disk", "--", "1"}, "1", 1, {}},  // "--" as the value of --disk ends nothing
        {{}, "", 0, {}},
        {{"--windows-nt", "1"}, "1", 0, {noDisk1}},
        {{"--disk", "a", "3", "0", "1", "2", "9"}, "3 0 1 2 9", 1,
         {"BIOS disk 3 is not attached: attach an image file or a block device with --disk PATH"}},
        {{"--disk", "a", "ide"}, "ide", 1, {"ATA position PM has no drive: attach one with --ata PM=PATH"}},
        {{"--ata", "SS=x", "ss"}, "ss", 0, {}},
        {{"1", "2"}, "1 2", 0, {}},  // the usage text: no disk is looked for
        {{"--lf", "--", "1 0 1 2 4"}, "1 0 1 2 4", 0, {noDisk1}},
    };
    for (const Case& c : cases) {
        MachineOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseMachineOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.commandTail, c.tail);
        EXPECT_EQ(options.disks.size(), c.disks);
        EXPECT_EQ(options.hints, c.hints) << c.tail;
    }
}

// "--he" passes because it begins just one long option, and "-hV" holds two short options in one
// word.
TEST(MachineOptions, TakesShortAndLongFormsAlike) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"--he"}, {"-hV"}, {"-V", "-h"}}) {
        MachineOptions options;
        std::string error;
        ASSERT_TRUE(host::ParseMachineOptions(args, options, error)) << error;
        EXPECT_TRUE(options.help) << args[0];
    }
    MachineOptions options;
    std::string error;
    // --dos gets its value after an equals sign and --windows as the next word; both ways must
    // work in one command line.
    ASSERT_TRUE(host::ParseMachineOptions({"--lf", "--dos=6.22", "--windows", "4.10", "-V", "1"}, options, error));
    EXPECT_TRUE(options.lfLineEnds);
    EXPECT_TRUE(options.version);
    // This must be an ASSERT: the lines below read through both optionals, which is undefined when
    // one is empty.
    ASSERT_TRUE(options.dos.dos && options.dos.windows);
    EXPECT_EQ(options.dos.dos->minor, 22);
    EXPECT_EQ(options.dos.windows->major, 4);
}

// The rows cover limits on values (256 heads and 63 sectors are accepted elsewhere in these tests,
// 257 and 64 are not), five disks, a tail of 132 characters ("1", a space and 130 letters), and
// options that need or exclude each other.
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
        {"-x", "1"},
        {"--disk=", "1"},
        {"--lf=yes", "1"},
        {"--win", "1"},
        {"--undo", "j", "--no-undo", "--disk", "a", "1"},
        {"--dry-run", "--disk", "a", "1"},
        {"--restore", "j", "--disk", "a", "--rebuild"},
        {"--restore", "j"},
        {"--restore", "j", "--disk", "a", "1"},
        {"--restore", "j", "--disk", "a", "--disk", "b"},
        {"--restore", "j", "--disk", "a", "--json", "r.json"},  // a restore writes no JSON report
        {"--restore", "j", "--disk", "a", "--lf"},  // nor anything else a run would do
        {"--restore", "j", "--disk", "a", "--deep"},
        {"--restore", "j", "--disk", "a", "--no-undo"},
        {"--restore", "j", "--disk", "a", "--bios-chs", "10/16/63"},
        {"--restore", "j", "--disk", "a", "--dos", "6.22"},
        {"--offset", "10", "--disk", "a", "1"},
    };
    for (const auto& args : cases) {
        MachineOptions options;
        std::string error;
        EXPECT_FALSE(host::ParseMachineOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
        // The parser's text carries no line end of its own; the HostProgram tests find a single
        // one at the end of what the program prints.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Shared by three rows below that break the same rule in different ways: five command words, a
// disk that is not attached, and an ATA position.
constexpr const char* REBUILD_SCAN_ONLY = "--rebuild goes with the scan of a BIOS disk: one command word, 1 to 4";

// Checks the exact text, where the test above only asks for some message. An ambiguous
// abbreviation is shown as typed with its candidates in parentheses, and "--frobnicate=3" is named
// without its value.
TEST(MachineOptions, SaysWhatIsWrongWithAnOption) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--frobnicate", "1"}, "unknown option --frobnicate"},
        {{"--frobnicate=3"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"--disk"}, "option --disk needs a value"},
        {{"--disk="}, "option --disk needs a value"},
        {{"--no-edd=1"}, "option --no-edd takes no value"},
        {{"--version=2"}, "option --version takes no value"},
        {{"--windows"}, "option --windows needs a value"},
        {{"--win", "1"}, "ambiguous option --win (--windows, --windows-nt)"},
        {{"--dos", "7"}, "malformed version '7' for --dos (X.YY)"},
        {{"--dry-run", "--disk", "a", "1"}, "--dry-run goes with --restore or --rebuild"},
        {{"--rebuild", "--no-undo", "--disk", "a", "1"},
         "--rebuild writes only through an undo journal: drop --no-undo"},
        {{"--rebuild", "--disk", "a", "1", "0", "0", "2", "9"}, REBUILD_SCAN_ONLY},  // an examination
        {{"--rebuild", "--disk", "a", "2"}, REBUILD_SCAN_ONLY},                     // a disk not attached
        {{"--rebuild", "--disk", "a", "PM"}, REBUILD_SCAN_ONLY},
    };
    for (const auto& [args, message] : cases) {
        MachineOptions options;
        std::string error;
        EXPECT_FALSE(host::ParseMachineOptions(args, options, error));
        EXPECT_EQ(error, message);
    }
}

// The counterpart of the refused rows above: disk 1 is attached, the single word "1" asks for a
// scan, and the journal is named instead of switched off.
TEST(MachineOptions, TakesARebuildOfAScanWithOrWithoutADryRun) {
    MachineOptions options;
    std::string error;
    const std::vector<std::string> args = {"--rebuild", "--dry-run", "--disk", "a", "--undo", "j", "1"};
    ASSERT_TRUE(host::ParseMachineOptions(args, options, error)) << error;
    EXPECT_TRUE(options.rebuild);
    EXPECT_TRUE(options.dryRun);
    EXPECT_EQ(options.undoPath, "j");
}

TEST(MachineOptions, ParsesGeometryAndVersions) {
    host::BiosGeometry g;
    // 0 sectors a track is taken as it stands, while 0 cylinders is refused in the table above.
    // 300000 cylinders shows that the count is not held to the 1024 of function 08h.
    ASSERT_TRUE(host::ParseChs("300000/256/0", g));
    EXPECT_EQ(g.cylinders, 300000u);
    EXPECT_EQ(g.heads, 256u);
    EXPECT_EQ(g.sectors, 0u);
    host::Version v;
    // The minor part is read as a whole number, so "7.10" gives 10 and "3.100" gives 100. A single
    // digit, as in "7.1", is refused for --dos above.
    ASSERT_TRUE(host::ParseVersion("7.10", v));
    EXPECT_EQ(v.major, 7);
    EXPECT_EQ(v.minor, 10);
    ASSERT_TRUE(host::ParseVersion("3.100", v));
    EXPECT_EQ(v.minor, 100);
}

using testing_support::ProgramRun;
using testing_support::RunProgramBinary;

// Covers mistakes in the options as well as disks that cannot be used: a path that does not exist
// and a directory. The empty standard output shows that not even the banner was printed.
TEST(HostProgram, BadMachineOptionsStopBeforeTheCoreRuns) {
    const char* cases[] = {"--disk /nonexistent/disk.img 1", "--frobnicate 1", "--disk", "--dos 7 1", "--disk /tmp 1"};
    for (const char* args : cases) {
        const ProgramRun run = RunProgramBinary(args);
        EXPECT_EQ(run.code, 1) << args;
        EXPECT_EQ(run.out, "") << args;
        // Has to hold before size() - 1 is taken below, which would wrap for an empty string.
        ASSERT_FALSE(run.err.empty()) << args;
        // The first line feed must also be the last byte, so the message is one line and that line
        // is ended.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(run.err.rfind("quorvan: ", 0), 0u) << run.err;
    }
}

// The drive is attached and its position is a valid command word, so the refusal comes from --deep
// alone. The word is given in small letters and the message names the position in capitals.
TEST(HostProgram, RefusesTheDeepScanOnAnAtaPosition) {
    testing_support::TempImage image(20160);
    const ProgramRun run = RunProgramBinary("--deep --ata PM=" + image.Path() + " pm");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvan: --deep works on the BIOS disks 1 to 4, not on ATA position PM (one port transfer "
                       "per sector would make it pointless there)\n");
}

// A CR or an escape sequence in a refused word would break the message or rewrite the
// terminal: it is shown as \xHH.
TEST(HostProgram, ShowsTheControlBytesOfARefusedWordEscaped) {
    // The arguments go through a shell: printf %b turns \r and \033 into a real CR and ESC, and
    // the double quotes keep the result one word.
    const ProgramRun run = RunProgramBinary("\"$(printf '%b' '--he\\rlp\\033[2J')\" 1");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find("--he\\x0Dlp\\x1B[2J"), std::string::npos) << run.err;
    // Finding the escaped form is not enough, since the raw bytes could still stand elsewhere in
    // the message.
    EXPECT_EQ(run.err.find_first_of("\r\x1B"), std::string::npos) << run.err;
}

// A command word beside the option changes nothing: "-h 1" and "--version 1" answer and end with
// 0. The version output is compared whole, so a banner or a report after it would fail the test.
TEST(HostProgram, AnswersHelpAndVersionOnItsOwn) {
    for (const char* args : {"--help", "-h", "-h 1"}) {
        const ProgramRun help = RunProgramBinary(args);
        EXPECT_EQ(help.code, 0);
        for (const char* option : {"--disk PATH", "--bios-chs C/H/S", "--no-edd", "--ata POS=PATH", "--dos X.YY",
                                   "--windows X.YY", "--windows-nt", "--deep", "--lf", "-h, --help", "-V, --version"})
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        // What a scan looks at, in one line.
        EXPECT_NE(help.out.find("\nA scan tests only sectors 2 and 33 of heads 0 and 1 of each cylinder "
                                "(heads 1 and 2 on cylinder 0) for a FAT.\nWith --deep it tests every sector of the disk.\n"),
                  std::string::npos);
    }
    for (const char* args : {"--version 1", "-V"}) {
        const ProgramRun version = RunProgramBinary(args);
        EXPECT_EQ(version.code, 0);
        EXPECT_EQ(version.out, "quorvan 1.22\n");
    }
}

// A missing disk is an ordinary answer of the report, so the exit code stays 0. The advice on
// --disk goes to standard error alone, and the report is compared whole to make sure of it.
TEST(HostProgram, WithoutADiskTheReportSaysSoAndStandardErrorHowToAttachOne) {
    const ProgramRun run = RunProgramBinary("1");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, testing_support::Banner() + testing_support::Lines({"Disk not found."}));
    EXPECT_EQ(run.err, "quorvan: BIOS disk 1 is not attached: attach an image file or a block device with --disk PATH\n");
}

TEST(HostProgram, AMachineOptionAfterTheWordsGetsAHintAndGoesOnAsAWord) {
    testing_support::TempImage image(20160);
    // The program sees "1 0 1 2 --dos 6.22": seven words, the usage text, as on DOS.
    const ProgramRun late = RunProgramBinary("--disk=" + image.Path() + " 1 0 1 2 --dos 6.22");
    // After "--" the same words are plainly meant for the program, so the hint must go while the
    // report stays the same byte for byte.
    const ProgramRun ended = RunProgramBinary("--disk=" + image.Path() + " -- 1 0 1 2 --dos 6.22");
    EXPECT_EQ(late.code, 0);
    EXPECT_NE(late.out.find("Usage: Quorvan <disknumber>"), std::string::npos);
    EXPECT_EQ(late.out, ended.out);
    EXPECT_EQ(late.err,
              "quorvan: --dos after the command words goes to the program as one of its words; machine options come first\n");
    EXPECT_EQ(ended.err, "");
}

TEST(HostProgram, LfWritesTheSameReportWithLineFeeds) {
    testing_support::TempImage image(20160);
    // Two copies of a four-sector FAT, back to back. With 16 heads and 63 sectors a track,
    // cylinder 0, head 1, sector 2 is sector 63 + 1 = 64, and the second copy starts at 64 + 4 =
    // 68. This is the place the words "1 0 1 2 4" examine.
    for (uint64_t i = 0; i < 4; ++i) {
        image.Write(64 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
        image.Write(68 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
    }
    // One word runs the scan and five words run the examination, so the line ends of both kinds of
    // report are compared.
    for (const std::string words : {"1", "1 0 1 2 4"}) {
        const ProgramRun plain = RunProgramBinary("--disk " + image.Path() + " " + words);
        const ProgramRun lf = RunProgramBinary("--lf --disk " + image.Path() + " " + words);
        std::string expected;
        // Drops a CR only where an LF follows. A lone CR in the plain report would be kept here
        // and caught by the search for a CR below.
        for (size_t i = 0; i < plain.out.size(); ++i)
            if (!(plain.out[i] == '\r' && i + 1 < plain.out.size() && plain.out[i + 1] == '\n')) expected += plain.out[i];
        // Without a CR LF pair in the plain report the comparison would prove nothing.
        EXPECT_NE(plain.out.find("\r\n"), std::string::npos);
        EXPECT_EQ(lf.out, expected);
        EXPECT_EQ(lf.out.find('\r'), std::string::npos);
        EXPECT_EQ(lf.code, plain.code);
    }
}

TEST(HostProgram, RunsTheCoreOnTheAttachedDisk) {
    testing_support::TempImage image(20160);
    // 20160 sectors / (16 x 63) gives the 20 cylinders of the header. With neither --bios-chs nor
    // --deep both notices are due, the guessed geometry first. The image is blank, hence "None
    // found."
    const ProgramRun run = RunProgramBinary("--disk " + image.Path() + " --dos 6.22 -- 1");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "quorvan: the BIOS geometry of disk 1 (16 heads, 63 sectors a track) was guessed from the size of " +
                           image.Path() + "; give the disk's own with --bios-chs C/H/S\n" +
                           "quorvan: the scan tests four sectors per cylinder, where DOS puts a FAT; --deep examines "
                           "every sector\n");
    EXPECT_EQ(run.out, testing_support::Banner() +
                           testing_support::Header("OS:  DOS 6.22      MB: 10 ",
                                                   "Disk number: 1   Cylinders: 20   Heads: 16   Sectors: 63 ") +
                           testing_support::Lines({"None found."}));
}

TEST(HostProgram, CountsWhatTheDeepScanLeftOut) {
    testing_support::TempImage image(20160);
    image.Write(500, testing_support::FatSector(1, true));  // a signature without a twin
    // --bios-chs and --deep silence the two notices of the test above, so standard error holds
    // just the count of what was left out. The candidate does not appear in the report, and
    // without --dos the header shows DOS 0.00.
    const ProgramRun run = RunProgramBinary("--deep --disk " + image.Path() + " --bios-chs 20/16/63 1");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "quorvan: the deep scan left out 1 candidate (sectors that begin as a FAT does: F0h or F8h-FFh, "
                       "then FFh FFh): 1 without a second copy in the search window\n");
    EXPECT_EQ(run.out, testing_support::Banner() +
                           testing_support::Header("OS:  DOS 0.00      MB: 10 ",
                                                   "Disk number: 1   Cylinders: 20   Heads: 16   Sectors: 63 ") +
                           testing_support::Lines({"None found."}));
}

TEST(HostProgram, SaysWhyARepairCouldNotWrite) {
    testing_support::TempImage image(20160);
    for (uint64_t i = 0; i < 4; ++i) {
        image.Write(64 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
        image.Write(68 + i, testing_support::FatSector(static_cast<uint16_t>(i), i == 0));
    }
    // Sector 65 is the second sector of copy 1, and its twin at 69 stays intact. The copies now
    // differ, so the repair has something to write and must try to open the disk for writing.
    image.Write(65, testing_support::FilledSector(0xF6));
    const std::vector<uint8_t> before = image.Contents();
    // An exclusive flock works on a descriptor opened read-only. The lock belongs to this opening
    // of the file, so it conflicts with the one the program makes for itself.
    const int holder = open(image.Path().c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);  // another program holds the disk

    const ProgramRun run = RunProgramBinary("--disk " + image.Path() + " --bios-chs 20/16/63 1 0 1 2 4 repair");
    // Closing releases the lock. It comes before the checks, so a failing ASSERT below cannot
    // leave the descriptor open.
    close(holder);
    EXPECT_EQ(run.code, 1);  // a repair that wrote nothing has failed
    const std::string summary = "\r\n\r\nSectors repaired:   0 \r\n";
    // Guards the subtraction on the next line: with a shorter report the start position would wrap
    // and substr would throw.
    ASSERT_GE(run.out.size(), summary.size());
    EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary);
    EXPECT_EQ(run.err, "quorvan: the disk could not be opened for writing, nothing was written: " + image.Path() +
                           ": in use by another program\n");
    // Compared inside EXPECT_TRUE, so a mismatch does not print the contents of both images, about
    // 10 MB each.
    EXPECT_TRUE(image.Contents() == before);
}

// A report sent to a full disk is lost: the run says so and does not end as a success.
TEST(HostProgram, SaysWhenTheReportCouldNotBeWritten) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    testing_support::TempImage image(20160);
    const std::string json = image.Path() + ".json";
    for (const std::string options : {"", "--lf "}) {
        // The shell sends standard output to /dev/full, which opens normally but fails each write
        // with ENOSPC. The loss therefore shows only while the report is written, and its reason
        // stands in parentheses in the message.
        const ProgramRun run =
            RunProgramBinary(options + "--disk " + image.Path() + " --bios-chs 20/16/63 --json " + json + " 1 >/dev/full");
        EXPECT_EQ(run.code, 1) << options;
        EXPECT_EQ(run.err, "quorvan: the scan tests four sectors per cylinder, where DOS puts a FAT; --deep examines "
                           "every sector\n"
                           "quorvan: the report could not be written to standard output (No space left on device)\n")
            << options;
        // The JSON report goes to a file of its own and survives the loss. Its exit code must
        // agree with that of the process, so it can be settled only once the failure on standard
        // output is known.
        EXPECT_NE(program_run::ReadFile(json).find("\"exit_code\": 1"), std::string::npos) << options;
    }
    // The test made up this name itself, so it also removes the file; both rounds of the loop
    // write to the same path.
    std::remove(json.c_str());
}

}  // namespace
