// Whole runs on the ATA positions: the same report as the same disk through the BIOS,
// the refusals of the ATA path, and the DOS-mode rule.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ata_fixture.h"

namespace {

using ata_testing::FatDiskReport;
using ata_testing::PLAIN_OS_LINE;
using host::AtaPosition;
using testing_support::AttachDisk;
using testing_support::Banner;
using testing_support::Header;
using testing_support::Lines;
using testing_support::TempImage;

// The caller supplies the padding: a one-character disk such as "1 " takes a trailing blank to
// fill two columns.
std::string DiskLine(const std::string& disk) { return "Disk number: " + disk + "  Cylinders: 30   Heads: 16   Sectors: 63 "; }

class AtaRunTest : public ata_testing::AtaPcTest {
protected:
    // This override replaces the base's SetUp, which therefore has to be called by name. The FAT
    // disk is written anew for each test, so a test may change it.
    void SetUp() override {
        AtaPcTest::SetUp();
        ata_testing::WriteFatDisk(fatDisk);
    }
    // The qualified name is needed: inside the class a plain RunOn would find this member and not
    // the function it wraps.
    testing_support::RunResult RunOn(const std::string& tail) { return testing_support::RunOn(pc, tail); }

    TempImage fatDisk{ata_testing::FAT_DISK_SECTORS};
    TempImage blankDisk{ata_testing::FAT_DISK_SECTORS};
};

// The FAT disk is reachable by three ways, BIOS disk 1, PM and SS, and the three reports may
// differ only in how the disk is named.
TEST_F(AtaRunTest, AtaPositionsReportWhatTheBiosReportsForTheSameDisk) {
    AttachDisk(pc, fatDisk.Path(), host::BiosGeometry{30, 16, 63});
    Attach(AtaPosition::PM, fatDisk);
    Attach(AtaPosition::SM, blankDisk);
    Attach(AtaPosition::SS, fatDisk);
    struct Case {
        const char* tail;
        const char* shown;
    };
    // "IDE" takes three columns where the others take two, and it is shown in upper case however
    // it was typed.
    const Case cases[] = {{"1", "1 "}, {"PM", "PM"}, {"SS", "SS"}, {"IDE", "IDE"}, {"ide", "IDE"}};
    for (const Case& c : cases) {
        const auto result = RunOn(c.tail);
        EXPECT_EQ(result.output, FatDiskReport(DiskLine(c.shown))) << c.tail;
        EXPECT_EQ(result.code, 0) << c.tail;
    }
    // The blank disk on SM must give no finding; otherwise a position that read another drive's
    // data would go unnoticed.
    const auto master = RunOn("SM");
    EXPECT_EQ(master.output, Banner() + Header(PLAIN_OS_LINE, DiskLine("SM")) + Lines({"None found."}));
}

// Reading by direct ATA access is equal to reading through the BIOS, but writing is not offered:
// REPAIR and TWINFIX both end with the refusal and exit code 1.
TEST_F(AtaRunTest, AnExaminationReadsTheSameAndARepairIsRefused) {
    AttachDisk(pc, fatDisk.Path());
    Attach(AtaPosition::PM, fatDisk);
    const auto bios = RunOn("1 2 0 2 12");
    const auto direct = RunOn("PM 2 0 2 12");
    // The expected text is taken from the BIOS run with only the disk line exchanged, so any other
    // difference between the two paths fails the comparison.
    std::string expected = bios.output;
    const std::string biosLine = DiskLine("1 ");
    ASSERT_NE(expected.find(biosLine), std::string::npos);
    expected.replace(expected.find(biosLine), biosLine.size(), DiskLine("PM"));
    EXPECT_EQ(direct.output, expected);
    EXPECT_EQ(direct.code, 0);

    // The whole image is kept for comparison, so a write anywhere on the disk would show, not just
    // one in the area named for the repair.
    const std::vector<uint8_t> before = fatDisk.Contents();
    for (const char* tail : {"PM 10 1 33 9 REPAIR", "PM 2 0 2 12 TWINFIX"}) {
        const auto result = RunOn(tail);
        const std::string last = "\r\nCannot repair in this mode.\r\n";
        EXPECT_EQ(result.output.substr(result.output.size() - last.size()), last) << tail;
        EXPECT_EQ(result.code, 1) << tail;
    }
    EXPECT_EQ(fatDisk.Contents(), before);
    // A refused repair must not leave a lock behind.
    EXPECT_TRUE(pc.Dos().Locks().empty());
}

TEST_F(AtaRunTest, UnreadableSectorsAreCountedAsOnBiosDisks) {
    // 0x40 is one of the error bits that fail a read, and it applies to every sector. The run
    // still goes to its end and exits with 0, adding a note about the unread sectors.
    Attach(AtaPosition::PM, fatDisk).faults.readError = 0x40;
    const auto result = RunOn("PM");
    EXPECT_EQ(result.output, Banner() + Header(PLAIN_OS_LINE, DiskLine("PM")) +
                                 Lines({"None found.", "There was sectors, which could not be read."}));
    EXPECT_EQ(result.code, 0);
}

// A drive hands over the words of a sector that it reads with an uncorrectable error.
// Here that sector, inside copy 1, repeats the FAT's first sector: it must not be taken
// for the second copy, and its pair is bad.
TEST_F(AtaRunTest, AFailedReadNeverMatchesInTheSearchWindow) {
    // 2 * 1008 + 1 is LBA 2017, which is cylinder 2, head 0, sector 2, the start shown in the
    // report's first row.
    const uint64_t first = 2 * 1008 + 1;
    const testing_support::Sector opening = fatDisk.Read(first);
    // The FAT is 12 sectors long, so first + 6 and first + 12 + 6 are the same sector of copy 1
    // and copy 2. With equal contents the pair would count as good if only the data were compared.
    fatDisk.Write(first + 6, opening);
    fatDisk.Write(first + 12 + 6, opening);
    // Only the sector in copy 1 fails. Its words still arrive and look like the start of a FAT, so
    // the search has to go by the read result.
    Attach(AtaPosition::PM, fatDisk).faults.failingWithData = {first + 6};
    const auto result = RunOn("PM");
    // The columns add up to the size: 9 good, 1 repairable and 2 bad are 12 sectors. The FAT at
    // cylinder 10 is not touched by the fault and stays entirely good.
    EXPECT_EQ(result.output, Banner() + Header(PLAIN_OS_LINE, DiskLine("PM")) +
                                 Lines({
                                     "---Start CHS   --Size   --Good   Repairable   ---Bad",
                                     "    2   0  2       12        9            1        2",
                                     "   10   1 33        9        9            0        0",
                                 }));
    EXPECT_EQ(result.code, 0);
}

// The refusals come before the report's header: the output is the banner and one message, with
// exit code 1.
TEST_F(AtaRunTest, RefusalsOfTheAtaPath) {
    struct Case {
        const char* name;
        std::map<uint16_t, uint16_t> words;
        const char* kdheads;
        const char* message;
    };
    // The order of the checks shows in the two KDHEADS cases. 300 heads leave 30240 / (300 * 63) =
    // 1 cylinder, so the limit of 255 heads is what refuses them. 99999 heads leave 0 cylinders,
    // and that is reported first, although the heads are over the limit too.
    const Case cases[] = {
        {"implausible IDENTIFY data", {{1, 1}}, nullptr, "Disk not found."},
        {"0 heads", {{3, 0}}, nullptr, "Disk not found."},
        {"0 sectors per track", {{6, 0}}, nullptr, "Disk not found."},
        {"KDHEADS above 255", {}, "300", "Max 255 heads"},
        {"KDHEADS above the product", {}, "99999", "The number of cylinders cannot be detected."},
        {"64 sectors per track", {{6, 64}}, nullptr, "Max 63 sectors."},
    };
    for (const Case& c : cases) {
        Attach(AtaPosition::PM, fatDisk).faults.identifyWords = c.words;
        pc.environment.erase("KDHEADS");
        // A null pointer means not set, and the erase above takes away the value of the case
        // before.
        if (c.kdheads) pc.environment["KDHEADS"] = c.kdheads;
        const auto result = RunOn("PM");
        EXPECT_EQ(result.output, Banner() + Lines({c.message})) << c.name;
        EXPECT_EQ(result.code, 1) << c.name;
    }
}

// Only PM has a drive. SM and SS are on a channel with no drive at all, while PS shares its
// channel with a master; all three must end alike.
TEST_F(AtaRunTest, AnEmptyPositionIsADiskNotFound) {
    Attach(AtaPosition::PM, fatDisk);
    for (const char* tail : {"SM", "SS", "PS"}) {  // PS: the master answers for it
        const auto result = RunOn(tail);
        EXPECT_EQ(result.output, Banner() + Lines({"Disk not found."})) << tail;
        EXPECT_EQ(result.code, 1) << tail;
    }
}

// A slave alone on its channel: the missing master's status has BSY clear, so the slave
// is selected, identified and scanned; the missing master is not found.
TEST_F(AtaRunTest, ASlaveAloneOnItsChannel) {
    // The slaves are attached on both channels with no master beside them, so the primary and the
    // secondary port base are both covered.
    Attach(AtaPosition::PS, fatDisk);
    Attach(AtaPosition::SS, fatDisk);
    for (const char* tail : {"PS", "SS"}) {
        const auto result = RunOn(tail);
        EXPECT_EQ(result.output, FatDiskReport(DiskLine(tail))) << tail;
        EXPECT_EQ(result.code, 0) << tail;
    }
    // The other half of the rule: a slave that works must not be reported in place of its missing
    // master.
    for (const char* tail : {"PM", "SM"}) {
        const auto result = RunOn(tail);
        EXPECT_EQ(result.output, Banner() + Lines({"Disk not found."})) << tail;
        EXPECT_EQ(result.code, 1) << tail;
    }
}

// A separate machine is built, because the fixture's own one runs plain DOS, where the rule does
// not apply.
TEST_F(AtaRunTest, UnderWindowsAtaPositionsNeedTheOverride) {
    host::VirtualPc windows(host::DosConfig{host::Version{7, 10}, host::Version{4, 10}, false});
    host::InstallAtaController(windows).Attach(AtaPosition::PM, ata_testing::OpenImage(fatDisk.Path()));
    // The same disk is also attached through the BIOS, as a control: disk 1 works under Windows
    // without the variable, so the refusal is about ATA positions only.
    AttachDisk(windows, fatDisk.Path());
    const std::string osLine = "OS:  DOS 7.10   WINDOWS 4.10      MB: 15 ";
    const std::string refused = Banner() + Lines({"The option can be used in DOS mode."});
    struct Case {
        const char* kalderon;  // nullptr: not set
        const char* tail;
        std::string output;
        int code;
    };
    // The value must match exactly. Upper case, a trailing blank and an empty value are all
    // refused just as if the variable were not set, and "IDE" falls under the same rule as a named
    // position.
    const Case cases[] = {
        {nullptr, "PM", refused, 1},
        {"MEADOW", "PM", refused, 1},
        {"meadow ", "PM", refused, 1},
        {"", "IDE", refused, 1},
        {"meadow", "PM", FatDiskReport(DiskLine("PM"), osLine), 0},
        {nullptr, "1", FatDiskReport("Disk number: 1   Cylinders: 30   Heads: 16   Sectors: 63 ", osLine), 0},
    };
    for (const Case& c : cases) {
        windows.environment.erase("KALDERON");
        if (c.kalderon) windows.environment["KALDERON"] = c.kalderon;
        const auto result = testing_support::RunOn(windows, c.tail);
        // The null pointer is replaced by a word first, since appending a null char pointer to a
        // std::string is undefined.
        const std::string name = std::string(c.tail) + " with KALDERON " + (c.kalderon ? c.kalderon : "unset");
        EXPECT_EQ(result.output, c.output) << name;
        EXPECT_EQ(result.code, c.code) << name;
    }
}

}  // namespace
