// Whole runs of the program on virtual PCs: every refusal of the command line and the
// environment, the report header, and the scan's table and closing lines, each output
// compared byte for byte with its exit code.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using testing_support::AttachDisk;
using testing_support::Banner;
using testing_support::FatSector;
using testing_support::FilledSector;
using testing_support::Header;
using testing_support::Lines;
using testing_support::RunOn;
using testing_support::Sector;
using testing_support::TempImage;

// The expected answer to each malformed command line below, with exit code 0.
const std::string USAGE = Lines({
    "Searches for FAT's and gives an estimate of the condition.",
    "Only some types of errors are detected. If the disk is",
    "larger than supported by BIOS, the supported part is examined.",
    "",
    "Usage: Quorvan <disknumber> [<cyl> <head> <sect> <size> [repair]]",
    "",
    "<disknumber>   1, 2, 3 or 4.",
    "",
    "Only some types of FAT errors can be corrected. So far: Only use",
    "this option, if recommended by me. However: Only sectors damaged",
    "by DOS fdisk can be written to. Only FAT's with no 'bad' FAT sectors",
    "can be repaired by Quorvan.",
    "",
    "The output can be redirected. To write the report for drive 1 to the",
    "file qv1.txt, use: quorvan 1 > qv1.txt",
});

// The size is in units of 2048 sectors, rounded to the nearest: 20160 / 2048 = 9.84 gives 10,
// while the 3024 sectors of a later test, 1.48, give 1. DOS 0.00 is what a default DosConfig leads
// to.
const std::string OS_LINE = "OS:  DOS 0.00      MB: 10 ";
const std::string DISK_LINE = "Disk number: 1   Cylinders: 20   Heads: 16   Sectors: 63 ";
// Expected once there is a row to show; a scan without finds prints "None found." and no heading.
// In each full row Good, Repairable and Bad add up to Size, as in 245 = 243 + 2 + 0.
const std::string HEADING = "---Start CHS   --Size   --Good   Repairable   ---Bad";

// The table fills this by position, so the field order matters. Fields left out mean plain DOS, no
// KALDERON variable and the geometry derived from the image size.
struct Setup {
    bool windowsNt = false;
    std::optional<host::Version> windows;
    const char* kalderon = nullptr;
    std::optional<host::BiosGeometry> chs;
};

struct RefusalCase {
    const char* name;
    const char* tail;
    Setup setup;
    std::string expected;  // after the banner
    int code;
};

TEST(WholeRun, RefusalsAndUsage) {
    TempImage image(20160);
    const std::string NT = Lines({"The program cannot be run in Windows NT."});
    const std::string DOS_MODE = Lines({"The option can be used in DOS mode."});
    const std::string NOT_FOUND = Lines({"Disk not found."});
    // The rows pin the order of the checks. Word count and the sixth word come first, so a bad
    // sixth word gets the usage text even under Windows NT; NT comes next, ahead of the disk
    // number, so "5" is refused as NT. The exit code for a disk not found also differs: 0 for BIOS
    // disk 2, 1 for an ATA position. The override value is compared with its letter case: "MEADOW"
    // leaves the Windows refusal in place, "meadow" lets the run go on to look for the device.
    const RefusalCase cases[] = {
        {"no words", "", {}, USAGE, 0},
        {"only blanks", "    ", {}, USAGE, 0},
        {"two words", "1 2", {}, USAGE, 0},
        {"three words", "1 2 3", {}, USAGE, 0},
        {"four words", "1 2 3 4", {}, USAGE, 0},
        {"seven words", "1 0 1 2 9 REPAIR X", {}, USAGE, 0},
        {"twenty-one words", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21", {}, USAGE, 0},
        {"sixth word not a repair", "1 0 1 2 9 FIX", {}, USAGE, 0},
        {"disk 5", "5", {}, USAGE, 0},
        {"disk 0", "0", {}, USAGE, 0},
        {"a tab after the disk", "1\t", {}, USAGE, 0},
        {"Windows NT", "1", {true}, NT, 1},
        {"Windows NT refuses before the disk table", "5", {true}, NT, 1},
        {"Windows NT with a bad sixth word gets the usage text", "9 0 1 2 9 FIX", {true}, USAGE, 0},
        {"a second BIOS disk that is not there", "2", {}, NOT_FOUND, 0},
        {"an ATA position whose device does not answer", "pm", {}, NOT_FOUND, 1},
        {"an ATA position under Windows", "PM", {false, host::Version{4, 10}}, DOS_MODE, 1},
        {"the override in other letter case", "SS", {false, host::Version{4, 10}, "MEADOW"}, DOS_MODE, 1},
        {"the override", "SS", {false, host::Version{4, 10}, "meadow"}, NOT_FOUND, 1},
        {"256 heads", "1", {false, {}, nullptr, host::BiosGeometry{20, 256, 63}}, Lines({"Max 255 heads"}), 1},
    };
    for (const RefusalCase& c : cases) {
        // Each case gets its own PC, so no environment variable or lock carries over to the next.
        // The configuration must be complete before the PC is built from it.
        host::DosConfig dos;
        dos.windowsNt = c.setup.windowsNt;
        dos.windows = c.setup.windows;
        host::VirtualPc pc(dos);
        AttachDisk(pc, image.Path(), c.setup.chs);
        if (c.setup.kalderon != nullptr) pc.environment["KALDERON"] = c.setup.kalderon;
        const auto result = RunOn(pc, c.tail);
        EXPECT_EQ(result.output, Banner() + c.expected) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name;
        // Whatever the reason for the refusal, the program must not exit with a lock still held.
        EXPECT_TRUE(pc.Dos().Locks().empty()) << c.name;
    }
}

// With no disk attached even disk 1 is missing, and the exit code is 0, as for the absent second
// disk above.
TEST(WholeRun, NoBiosDiskAtAllIsNotFound) {
    host::VirtualPc pc;
    const auto result = RunOn(pc, "1");
    EXPECT_EQ(result.output, Banner() + Lines({"Disk not found."}));
    EXPECT_EQ(result.code, 0);
}

// The minor version is padded to two digits, so {3, 1} prints as 3.01 and {7, 10} as 7.10. A
// Windows version with major number 0 is left out of the line, just like no Windows at all.
TEST(WholeRun, HeaderNamesDosAndWindowsVersions) {
    TempImage image(20160);
    struct Case {
        std::optional<host::Version> dos, windows;
        std::string osLine;
    };
    const Case cases[] = {
        {host::Version{7, 10}, host::Version{4, 10}, "OS:  DOS 7.10   WINDOWS 4.10      MB: 10 "},
        {host::Version{6, 0}, std::nullopt, "OS:  DOS 6.00      MB: 10 "},
        {host::Version{5, 0}, host::Version{0, 5}, "OS:  DOS 5.00      MB: 10 "},
        {host::Version{3, 1}, host::Version{3, 1}, "OS:  DOS 3.01   WINDOWS 3.01      MB: 10 "},
    };
    for (const Case& c : cases) {
        host::DosConfig dos;
        dos.dos = c.dos;
        dos.windows = c.windows;
        host::VirtualPc pc(dos);
        AttachDisk(pc, image.Path());
        EXPECT_EQ(RunOn(pc, "1").output, Banner() + Header(c.osLine, DISK_LINE) + Lines({"None found."}));
    }
}

// 20 cylinders of 16 heads and 63 sectors: a FAT pair of 245 sectors at 0/1/2 with two
// fdisk-filled sectors in copy 1, a first sector without a twin at 5/0/33, and a pair
// of 100 sectors at 10/1/2 with one differing and one unreadable pair.
class ScanImage : public ::testing::Test {
protected:
    // Sector numbers are cylinder * 1008 + head * 63 + sector - 1. So 64 is 0/1/2, and 5 * 1008 +
    // 32 is 5/0/33.
    static constexpr uint64_t PAIR_A = 64, PAIR_B = 10 * 1008 + 64, LONELY = 5 * 1008 + 32;

    // The pairs are written first and then damaged, since WritePair would overwrite the damage.
    // The F6h sectors hit copy 1 while their twins in copy 2 stay intact, which makes them
    // repairable. The sector put at 50 in copy 2 of PAIR_B still looks like FAT data, so the pair
    // merely differs and counts as bad.
    void SetUp() override {
        WritePair(PAIR_A, 245, 1);
        image.Write(PAIR_A + 2, FilledSector(0xF6));
        image.Write(PAIR_A + 3, FilledSector(0xF6));
        image.Write(LONELY, FatSector(777, true));
        WritePair(PAIR_B, 100, 2000);
        image.Write(PAIR_B + 100 + 50, FatSector(9999, false));
    }

    // Copy 2 starts right after copy 1, and that distance is the size the scan reports. The step
    // of 7 gives each sector of a copy its own content, and only sector 0 is marked as the start
    // of a FAT.
    void WritePair(uint64_t start, uint16_t size, uint16_t seed) {
        for (uint16_t i = 0; i < size; ++i) {
            const Sector s = FatSector(static_cast<uint16_t>(seed + i * 7), i == 0);
            image.Write(start + i, s);
            image.Write(start + size + i, s);
        }
    }

    TempImage image{20160};
};

TEST_F(ScanImage, ReportsEachFatItFinds) {
    host::VirtualPc pc;
    // Sector 60 of copy 2 cannot be read, which with the differing sector 50 makes 2 bad and 98
    // good. An unreadable sector inside a FAT that was found is counted in its row and does not
    // bring the closing line.
    AttachDisk(pc, image.Path()).faults.unreadable = {PAIR_B + 100 + 60};
    const auto result = RunOn(pc, "1");
    EXPECT_EQ(result.output, Banner() + Header(OS_LINE, DISK_LINE) +
                                 Lines({HEADING,
                                        "    0   1  2      245      243            2        0",
                                        "    5   0 33   Second FAT not found.",
                                        "   10   1  2      100       98            0        2"}));
    EXPECT_EQ(result.code, 0);
}

TEST_F(ScanImage, UnreadableCandidateAddsTheClosingLine) {
    host::VirtualPc pc(host::DosConfig{});
    // The unreadable sector is 7/0/2, outside both pairs, so no row can count it and the closing
    // line reports it instead. PAIR_B is left with its one differing sector. The last argument
    // turns EDD off, so the same table must come out without packet reads.
    AttachDisk(pc, image.Path(), std::nullopt, false).faults.unreadable = {7 * 1008 + 1};
    const auto result = RunOn(pc, "1");
    EXPECT_EQ(result.output, Banner() + Header(OS_LINE, DISK_LINE) +
                                 Lines({HEADING,
                                        "    0   1  2      245      243            2        0",
                                        "    5   0 33   Second FAT not found.",
                                        "   10   1  2      100       99            0        1",
                                        "There was sectors, which could not be read."}));
}

TEST(WholeRun, EmptyDiskWithAnUnreadableCandidate) {
    TempImage image(20160);
    host::VirtualPc pc;
    // Sector 64 is 0/1/2, where the other images hold their first FAT.
    AttachDisk(pc, image.Path()).faults.unreadable = {64};
    EXPECT_EQ(RunOn(pc, "1").output, Banner() + Header(OS_LINE, DISK_LINE) +
                                       Lines({"None found.", "There was sectors, which could not be read."}));
}

TEST(WholeRun, DiskTooSmallForACandidateIsNotRead) {
    TempImage image(3064);  // 3 cylinders of 16 x 63 = 3024 sectors: 64 + 3000 > 3023
    host::VirtualPc pc;
    // Logging has to be on before the run, or the loop below would have no calls to check and
    // would pass without proving anything.
    pc.Log().enabled = true;
    AttachDisk(pc, image.Path());
    EXPECT_EQ(RunOn(pc, "1").output,
              Banner() + Header("OS:  DOS 0.00      MB: 1 ", "Disk number: 1   Cylinders: 3   Heads: 16   Sectors: 63 ") +
                  Lines({"None found."}));
    // The function number is taken from the registers before the call, because the BIOS returns
    // its status in AH. Neither the CHS read 02h nor the packet read 42h may occur; other INT 13h
    // calls are allowed.
    for (const host::LoggedCall& c : pc.Log().calls) {
        const uint8_t function = platform::High(c.before.ax);
        EXPECT_FALSE(c.vector == 0x13 && (function == 0x02 || function == 0x42));
    }
}

// Function 08h reporting 0 sectors per track: no sector can be read, so the disk is
// refused before the header, as the ATA path refuses such IDENTIFY data.
TEST(WholeRun, GeometryWithoutSectorsIsRefused) {
    TempImage image(20160);
    // A scan, an examination of one given FAT and a repair must all be refused alike, with exit
    // code 1 and no lock left.
    for (const char* tail : {"1", "1 0 0 1 1", "1 0 0 1 1 REPAIR"}) {
        host::VirtualPc pc;
        AttachDisk(pc, image.Path(), host::BiosGeometry{10, 16, 0});
        const auto result = RunOn(pc, tail);
        EXPECT_EQ(result.output, Banner() + Lines({"Disk not found."})) << tail;
        EXPECT_EQ(result.code, 1) << tail;
        EXPECT_TRUE(pc.Dos().Locks().empty()) << tail;
    }
}

// 300000 cylinders of 255 * 63 sectors would be 4819500000, more than 32 bits can hold. The run
// goes on with 133672 cylinders, or 2147440680 sectors, just below 2^31. The image has only 20160
// sectors, so reads past its end fail and bring the closing line.
TEST(WholeRun, OverflowingBiosAnswerExaminesTheSupportedPart) {
    TempImage image(20160);
    host::VirtualPc pc;
    AttachDisk(pc, image.Path(), host::BiosGeometry{300000, 255, 63});
    const auto result = RunOn(pc, "1");
    EXPECT_EQ(result.output,
              Banner() +
                  Header("OS:  DOS 0.00      MB: 1048555 ", "Disk number: 1   Cylinders: 133672   Heads: 255   Sectors: 63 ") +
                  Lines({"None found.", "There was sectors, which could not be read."}));
    EXPECT_EQ(result.code, 0);
}

TEST(WholeRun, FatBeyondCylinder32767ShowsItsTrueCylinder) {
    // This is 40000/0/2. A cylinder kept in a signed 16-bit number would show as -25536.
    const uint64_t start = uint64_t{40000} * 255 * 63 + 1;
    TempImage image(start + 40000);
    for (uint64_t i = 0; i < 3; ++i) {
        image.Write(start + i, FatSector(static_cast<uint16_t>(i), i == 0));
        image.Write(start + 3 + i, FatSector(static_cast<uint16_t>(i), i == 0));
    }
    host::VirtualPc pc;
    AttachDisk(pc, image.Path(), host::BiosGeometry{40003, 255, 63});
    const auto result = RunOn(pc, "1");
    // Only the heading and the row right after it are compared, so the FAT must be the first one
    // reported, while the lines that follow are left open.
    EXPECT_NE(result.output.find(HEADING + "\r\n" + "40000   0  2        3        3            0        0\r\n"),
              std::string::npos)
        << result.output;
}

}  // namespace
