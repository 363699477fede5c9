// Whole runs of the examination of one location: the report byte for byte, the exit
// code, and the disk neither opened for writing nor changed.
#include <gtest/gtest.h>

#include "disk_fixture.h"

namespace {

using namespace testdisk;

// All zero: every pair is good, every sector passes the 32-bit shape test, no signature.
constexpr Geometry TINY_DISK{2, 2, 8};

std::string Refusal(const std::string& lines) {
    return ExpectedHeader(TINY_DISK, false) + Lines({"Only 1 location and FAT size examined.", ""}) + lines;
}

void ExpectNotOpenedForWriting(Machine& m, const Image& before, const std::string& path) {
    EXPECT_TRUE(m.pc.Dos().Locks().empty());
    EXPECT_FALSE(m.Disk().storage.Writable());
    EXPECT_EQ(ReadImage(path), before);
}

TEST(ExamineLocation, RefusesLocationsOutsideTheDisk) {
    struct Case {
        const char* words;
        std::string lines;
    };
    const std::string cyl = Lines({"Cylinder out of range."}), head = Lines({"Head out of range."});
    const std::string sect = Lines({"Sector out of range."}), size = Lines({"Fat size not valid here."});
    const Case cases[] = {
        {"2 0 1 1", cyl},
        {"-1 0 1 1", cyl},
        {"0 2 1 1", head},
        {"0 -1 1 1", head},
        {"0 0 0 1", sect},
        {"0 0 9 1", sect},
        {"0 0 0.4 1", sect},                // rounds to 0
        {"5 0 0 1", cyl + sect},            // no size test after a range failure
        {"2 2 9 99999", cyl + head + sect},
        // Beyond 16 or 32 bits: refused, never wrapped into range.
        {"4294967296 0 1 1", cyl},
        {"0 65536 1 1", head},
        {"0 0 65537 1", sect},
        {"-99999999999 0 1 1", cyl},
        // The last sector of copy 2 may be at most the disk's last sector but one.
        {"0 0 1 16", size},
        {"0 0 2 15.5", size},               // rounds to 16
        {"0 0 2 2147483647", size},         // 1 + 2 x size leaves 32 bits
        {"0 0 1 1073741824", size},
        {"0 0 1 99999999999", size},
        {"0 0 1 -99999999999", size},       // a size that does not fit 32 bits
        {"+1 1 1 -3", size},                // a negative size
        {"0 0 2 -0.6", size},               // rounds to -1
    };
    for (const Case& c : cases) {
        const testing_support::TempImage image(TINY_DISK.Total());
        const std::string& path = image.Path();
        const Image before = ReadImage(path);
        Machine m(path, TINY_DISK);
        EXPECT_EQ(m.Run(std::string("1 ") + c.words), 1) << c.words;
        EXPECT_EQ(m.pc.output, Refusal(c.lines)) << c.words;
        ExpectNotOpenedForWriting(m, before, path);
    }
}

TEST(ExamineLocation, NegativeSizeIsRefusedBeforeARepair) {
    for (const char* keyword : {"REPAIR", "TWINFIX"}) {
        const testing_support::TempImage image(TINY_DISK.Total());
        const std::string& path = image.Path();
        const Image before = ReadImage(path);
        Machine m(path, TINY_DISK);
        EXPECT_EQ(m.Run(std::string("1 0 0 2 -5 ") + keyword), 1) << keyword;
        EXPECT_EQ(m.pc.output, ExpectedHeader(TINY_DISK, true) +
                                   Lines({"Only 1 location and FAT size examined.", "", "Fat size not valid here."}))
            << keyword;
        ExpectNotOpenedForWriting(m, before, path);
    }
}

TEST(ExamineLocation, ReadsWordsAsRoundedDecimalsAndAcceptsTheEdges) {
    struct Case {
        const char* words;
        Examined report;
    };
    const Case cases[] = {
        // Copy 2 ending on the last sector but one; the first word no number.
        {"X 0 2.5 15", {1, 15, 15, 0, 0, "NB", "NB", 15, 15}},
        {"0.5 0.5 1.5 14.5", {1, 14, 14, 0, 0, "NB", "NB", 14, 14}},
        {"0.6 0 8 4", {23, 4, 4, 0, 0, "NB", "NB", 4, 4}},
        {"1X 1 1 3", {24, 3, 3, 0, 0, "NB", "NB", 3, 3}},
        // The highest cylinder, head and sector; size 0 tests one sector for both signatures.
        {"1 1 8 0", {31, 0, 0, 0, 0, "NB", "NB", 0, 0}},
    };
    for (const Case& c : cases) {
        const testing_support::TempImage image(TINY_DISK.Total());
        const std::string& path = image.Path();
        const Image before = ReadImage(path);
        Machine m(path, TINY_DISK);
        EXPECT_EQ(m.Run(std::string("1 ") + c.words), 0) << c.words;
        EXPECT_EQ(m.pc.output, ExpectedHeader(TINY_DISK, false) + ExpectedExamination(TINY_DISK, c.report))
            << c.words;
        ExpectNotOpenedForWriting(m, before, path);
    }
}

TEST(ExamineLocation, CylindersBeyond32767KeepTheirNumber) {
    // The scan shows such a FAT at its true cylinder; the examination takes it there.
    constexpr Geometry LONG_DISK{40002, 1, 2};
    const testing_support::TempImage image(LONG_DISK.Total());
    Machine m(image.Path(), LONG_DISK);
    EXPECT_EQ(m.Run("1 40000 0 1 1"), 0);
    EXPECT_EQ(m.pc.output, ExpectedHeader(LONG_DISK, false) +
                               ExpectedExamination(LONG_DISK, {80000, 1, 1, 0, 0, "NB", "NB", 1, 1}));
    EXPECT_EQ(m.Run("1 40002 0 1 1"), 1);
    EXPECT_EQ(m.pc.output, ExpectedHeader(LONG_DISK, false) +
                               Lines({"Only 1 location and FAT size examined.", "", "Cylinder out of range."}));
}

TEST(ExamineLocation, SignatureOfSizeZeroIsTheFirstSectorForBoth) {
    const testing_support::TempImage image(TINY_DISK.Total());
    const std::string& path = image.Path();
    Sector signature = Filled(0);
    signature[0] = 0xF8, signature[1] = 0xFF, signature[2] = 0xFF;
    WriteSectorAt(path, 9, signature);
    Machine m(path, TINY_DISK);
    EXPECT_EQ(m.Run("1 0 1 2 0"), 0);
    EXPECT_EQ(m.pc.output,
              ExpectedHeader(TINY_DISK, false) + ExpectedExamination(TINY_DISK, {9, 0, 0, 0, 0, "OK", "OK", 0, 0}));
}

// A FAT made by mkfs.fat, damaged as fdisk and other writers leave one.
class ExamineFat : public ::testing::TestWithParam<int>, protected FatImage {
protected:
    void SetUp() override { Make("fat" + std::to_string(GetParam()) + ".img", GetParam()); }
};

TEST_P(ExamineFat, CountsPairsSignaturesAndShapes) {
    WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
    WriteSectorAt(path, Copy1(6), Filled(FDISK_FILL));
    WriteSectorAt(path, Copy2(9), Filled(FDISK_FILL));
    WriteSectorAt(path, Copy1(20), Filled(PATTERN));
    WriteSectorAt(path, Copy2(30), Filled(FDISK_FILL));  // both fdisk-filled: equal, good
    WriteSectorAt(path, Copy1(30), Filled(FDISK_FILL));
    const Image before = ReadImage(path);
    const int32_t size = static_cast<int32_t>(fat.fatSize);

    Machine m(path, FAT_DISK);
    EXPECT_EQ(m.Run(Words()), 0);
    EXPECT_EQ(m.pc.output, ExpectedHeader(FAT_DISK, false) +
                               ExpectedExamination(FAT_DISK, {fat.fat1Start, size, size - 4, 3, 1, "OK", "OK",
                                                              size - 4, size - 2}));
    ExpectNotOpenedForWriting(m, before, path);
}

TEST_P(ExamineFat, UnreadableAndUnsignedFirstSectors) {
    // Copy 1 opens unreadable: its pair is bad, its twin is still read and judged.
    // Copy 2 opens without the signature.
    WriteSectorAt(path, Copy2(0), Filled(PATTERN));
    const int32_t size = static_cast<int32_t>(fat.fatSize);
    Machine m(path, FAT_DISK);
    m.Disk().faults.unreadable = {Copy1(0)};
    EXPECT_EQ(m.Run(Words()), 0);
    EXPECT_EQ(m.pc.output, ExpectedHeader(FAT_DISK, false) +
                               ExpectedExamination(FAT_DISK, {fat.fat1Start, size, size - 1, 0, 1, "NR", "NB",
                                                              size - 1, size - 1}));
}

TEST_P(ExamineFat, AScanNeverOpensTheDiskForWriting) {
    WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
    const Image before = ReadImage(path);
    Machine m(path, FAT_DISK);
    EXPECT_EQ(m.Run("1"), 0);
    ExpectNotOpenedForWriting(m, before, path);
}

INSTANTIATE_TEST_SUITE_P(Fat16And32, ExamineFat, ::testing::Values(16, 32),
                         [](const auto& p) { return "Fat" + std::to_string(p.param); });

}  // namespace
