// Geometry detection of BIOS disks: function 08h, raised by the EDD services where
// they report more, and kept countable in 32 bits.
#include <gtest/gtest.h>

#include "disk/geometry.h"
#include "test_support.h"

namespace {

using host::BiosGeometry;
using testing_support::AttachDisk;
using testing_support::TempImage;

// Puts one virtual PC in force for the length of each test. HighestBiosDriveCode and
// DetectGeometry take no PC argument, so they reach the disks a test attaches through the current
// PC, which TearDown clears before the member is destroyed.
class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override { host::VirtualPc::SetCurrent(&pc); }
    void TearDown() override { host::VirtualPc::SetCurrent(nullptr); }
    host::VirtualPc pc;
};

// The result is the code of the last disk, not a count: 128 after the first attach, 129 after the
// second, and 0 while there is none.
TEST_F(GeometryTest, CountsTheBiosHardDisks) {
    EXPECT_EQ(HighestBiosDriveCode(), 0) << "no disk: function 08h fails";
    TempImage one(2016), two(2016);
    AttachDisk(pc, one.Path());
    EXPECT_EQ(HighestBiosDriveCode(), 128);
    AttachDisk(pc, two.Path());
    EXPECT_EQ(HighestBiosDriveCode(), 129);
}

TEST_F(GeometryTest, EddRaisesTheCylindersOfFunction08h) {
    const uint64_t big = uint64_t{100} << 21;  // 100 GiB, sparse
    TempImage image(big);
    struct Case {
        const char* name;
        bool edd;
        std::optional<BiosGeometry> chs;
        std::optional<BiosGeometry> eddChs;
        std::optional<uint64_t> eddTotal;
        int32_t cylinders, heads, sectors;
        int16_t extensions;
    };
    // 209715200 sectors / 16065 per cylinder gives 13054; the remaining 2690 sectors fill no whole
    // cylinder and drop out.
    const int32_t wholeDisk = static_cast<int32_t>(big / (255 * 63));
    // In the rows whose EDD total is 0 or at least 2^31, the 1024 cylinders of function 08h stay.
    // The clamped row works out as (2147483647 - 35000) / 16065 = 133672 cylinders.
    const Case cases[] = {
        {"no EDD: function 08h only", false, std::nullopt, std::nullopt, std::nullopt, 1024, 255, 63, 0},
        {"EDD with the same heads and sectors", true, std::nullopt, std::nullopt, std::nullopt, wholeDisk, 255, 63, -1},
        {"EDD heads differ: raised from the total", true, std::nullopt, BiosGeometry{50000, 16, 63}, std::nullopt,
         wholeDisk, 255, 63, -1},
        {"EDD heads differ, total with a high half", true, std::nullopt, BiosGeometry{50000, 16, 63},
         (uint64_t{1} << 32) + 5, 1024, 255, 63, -1},
        {"EDD heads differ, total with its top bit set", true, std::nullopt, BiosGeometry{50000, 16, 63},
         uint64_t{0x80000000}, 1024, 255, 63, -1},
        {"EDD heads differ, total 0", true, std::nullopt, BiosGeometry{50000, 16, 63}, uint64_t{0}, 1024, 255, 63, -1},
        {"EDD fewer cylinders than 08h", true, BiosGeometry{1000, 255, 63}, BiosGeometry{10, 255, 63},
         uint64_t{16065}, 1000, 255, 63, -1},
        {"a BIOS answer past 2^31 sectors is clamped", true, BiosGeometry{300000, 255, 63}, std::nullopt,
         std::nullopt, (2147483647 - 35000) / (255 * 63), 255, 63, -1},
        {"256 heads pass through", false, BiosGeometry{100, 256, 63}, std::nullopt, std::nullopt, 100, 256, 63, 0},
        {"0 sectors per track: no disk to address", true, BiosGeometry{10, 16, 0}, std::nullopt, std::nullopt, -1, 16, 0,
         -1},
    };
    for (const Case& c : cases) {
        // Without this the next disk would get a higher code, and drive 128 would still be the
        // first row's disk.
        pc.Bios().Disks().clear();
        host::BiosDisk& disk = AttachDisk(pc, image.Path(), c.chs, c.edd);
        disk.eddGeometry = c.eddChs;
        disk.eddTotalSectors = c.eddTotal;
        DriveParams params;
        const Geometry g = DetectGeometry(128, params);
        EXPECT_EQ(g.cylinders, c.cylinders) << c.name;
        EXPECT_EQ(g.heads, c.heads) << c.name;
        EXPECT_EQ(g.sectorsPerTrack, c.sectors) << c.name;
        EXPECT_EQ(params.biosExtensions, c.extensions) << c.name;
        EXPECT_EQ(params.cylinders, g.cylinders) << c.name;
        EXPECT_EQ(params.driveCode, 128) << c.name;
        // Multiplied in 64 bits, so that an oversized geometry shows up here instead of wrapping.
        // The bound leaves room for 34999 sector numbers past the end; the row with -1 cylinders
        // has 0 sectors and so a total of 0.
        const int64_t total = int64_t{g.cylinders} * g.heads * g.sectorsPerTrack;
        EXPECT_LE(total + 35000 - 1, int64_t{2147483647}) << c.name;
    }
}

}  // namespace
