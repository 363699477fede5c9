// Geometry of the ATA positions from IDENTIFY DEVICE: the LBA capacity above 16000
// cylinders, the translation above 1024, KDHEADS, the drive's own CHS geometry, and
// the data that would divide by zero.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "ata_fixture.h"
#include "disk/geometry.h"

namespace {

using host::AtaPosition;
using testing_support::AttachDisk;
using testing_support::TempImage;

using Words = std::map<uint16_t, uint16_t>;

// 16 heads and 63 sectors, `cylinders` as the default cylinder count, no current geometry.
Words Drive(uint16_t cylinders, uint32_t capacity = 0) {
    // Capacity goes into words 60 and 61, low half first: 41943040 is 0x02800000, so word 60 holds
    // 0 and word 61 holds 0x0280. Word 53 is 0, which marks the current geometry in words 54 to 56
    // as not valid.
    return {{1, cylinders}, {3, 16}, {6, 63}, {53, 0}, {60, static_cast<uint16_t>(capacity & 0xFFFF)},
            {61, static_cast<uint16_t>(capacity >> 16)}};
}

// The map is taken by value, so the caller's words stay as they were. A key in `changes` replaces
// an existing word or adds a new one.
Words With(Words words, const Words& changes) {
    for (const auto& [k, v] : changes) words[k] = v;
    return words;
}

// A count of 512-byte sectors: 41943040 * 512 bytes are 20 GiB.
constexpr uint32_t TWENTY_GIB = 41943040;

class AtaGeometryTest : public ata_testing::AtaPcTest {
protected:
    TempImage image{ata_testing::FAT_DISK_SECTORS};
};

// Each case feeds one set of IDENTIFY words and an optional KDHEADS to DetectGeometry. It then
// checks both the geometry used for scanning and the drive's own geometry, which translation must
// leave alone.
TEST_F(AtaGeometryTest, FromIdentifyTranslatedOrOverridden) {
    struct Case {
        const char* name;
        Words words;
        std::optional<std::string> kdheads;
        // These three are the translated geometry. The three below are what goes into DriveParams
        // for addressing the drive, with -1 as true for LBA mode.
        int32_t cylinders, heads, sectors;
        int16_t lbaMode, ataHeads, ataSectors;
    };
    // The clamp is visible in the result: (2147483647 - 35000) / 16065 gives 133672 cylinders,
    // while the unclamped capacity would give 133674.
    const int32_t topCylinders = (2147483647 - 35000) / 255 / 63;
    // Cylinders are the sector total divided by heads * 63, rounded down. For 1025 cylinders, 1025
    // * 16 / 32 gives 512. From 16000 cylinders, 256 heads would be needed, so 255 are used:
    // 16128000 / 16065 gives 1003. KDHEADS rounds halves to the even number, so 16.5 gives 16 and
    // 17.5 gives 18. 4294967312 is 2^32 + 16; cut to 32 bits it would pass as 16 heads, hence the
    // expected 524 cylinders. Word 53 counts as valid by its bit 0, which 1 has and 6 lacks.
    const Case cases[] = {
        {"1024 cylinders stay", Drive(1024), std::nullopt, 1024, 16, 63, 0, 16, 63},
        {"1025 are translated", Drive(1025), std::nullopt, 512, 32, 63, 0, 16, 63},
        {"twice 524 cylinders: 32 heads", Drive(1048), std::nullopt, 524, 32, 63, 0, 16, 63},
        {"64 heads", Drive(4092), std::nullopt, 1023, 64, 63, 0, 16, 63},
        {"128 heads", Drive(8000), std::nullopt, 1000, 128, 63, 0, 16, 63},
        {"16000 cylinders: capacity unused", Drive(16000, TWENTY_GIB), std::nullopt, 1003, 255, 63, 0, 16, 63},
        {"16383 and more capacity: LBA mode", Drive(16383, TWENTY_GIB), std::nullopt, 2610, 255, 63, -1, 16, 63},
        {"16383 and as much capacity: CHS", Drive(16383, 16383 * 1008), std::nullopt, 1027, 255, 63, 0, 16, 63},
        {"capacity negative as 32 bits", Drive(16383, 0x80000000u), std::nullopt, 1027, 255, 63, 0, 16, 63},
        {"capacity at the top of 32 bits is clamped", Drive(16383, 0x7FFFFFFF), std::nullopt, topCylinders, 255,
         63, -1, 16, 63},
        {"ORIGINAL keeps the default", Drive(1048), "ORIGINAL", 1048, 16, 63, 0, 16, 63},
        {"original in any case", Drive(1048), "oRiGiNaL", 1048, 16, 63, 0, 16, 63},
        {"ORIGINAL in LBA mode", Drive(16383, TWENTY_GIB), "original", 41610, 16, 63, -1, 16, 63},
        {"a number of heads", Drive(1048), "  64", 262, 64, 63, 0, 16, 63},
        {"16.5 rounds to 16", Drive(1048), "16.5", 1048, 16, 63, 0, 16, 63},
        {"17.5 rounds to 18", Drive(1048), "17.5", 931, 18, 63, 0, 16, 63},
        {"also below 1025 cylinders", Drive(1024), "32", 512, 32, 63, 0, 16, 63},
        {"0.4 rounds to 0: no override", Drive(1048), "0.4", 524, 32, 63, 0, 16, 63},
        {"-5: no override", Drive(1048), "-5", 524, 32, 63, 0, 16, 63},
        {"a word: no override", Drive(1048), "SIXTEEN", 524, 32, 63, 0, 16, 63},
        {"empty: no override", Drive(1048), "", 524, 32, 63, 0, 16, 63},
        {"beyond 32 bits: no override", Drive(1048), "4294967312", 524, 32, 63, 0, 16, 63},
        {"more heads than the product: 0 cylinders", Drive(1048), "99999", 0, 99999, 63, 0, 16, 63},
        {"current geometry valid", With(Drive(1048), {{53, 1}, {55, 15}, {56, 17}}), std::nullopt, 524, 32, 63, 0,
         15, 17},
        {"current geometry not valid", With(Drive(1048), {{53, 6}, {55, 15}, {56, 17}}), std::nullopt, 524, 32, 63, 0,
         16, 63},
        {"no current heads, but LBA mode", With(Drive(16383, TWENTY_GIB), {{53, 1}, {55, 0}}), std::nullopt, 2610,
         255, 63, -1, 0, 63},
    };
    for (const Case& c : cases) {
        ata.Attach(AtaPosition::PM, ata_testing::OpenImage(image.Path())).faults.identifyWords = c.words;
        // The environment outlives an iteration, so a case without an override would otherwise run
        // with the KDHEADS of the case before.
        pc.environment.erase("KDHEADS");
        if (c.kdheads) pc.environment["KDHEADS"] = *c.kdheads;
        DriveParams params;
        // Drive code 1 is the PM position attached above.
        const Geometry g = DetectGeometry(1, params);
        EXPECT_EQ(g.cylinders, c.cylinders) << c.name;
        EXPECT_EQ(g.heads, c.heads) << c.name;
        EXPECT_EQ(g.sectorsPerTrack, c.sectors) << c.name;
        EXPECT_EQ(params.ataLbaMode, c.lbaMode) << c.name;
        EXPECT_EQ(params.ataHeads, c.ataHeads) << c.name;
        EXPECT_EQ(params.ataSectorsPerTrack, c.ataSectors) << c.name;
        EXPECT_EQ(params.driveCode, 1) << c.name;
        // The result is delivered twice, as return value and in `params`, and the two must agree.
        EXPECT_EQ(params.cylinders, g.cylinders) << c.name;
        EXPECT_EQ(params.biosExtensions, 0) << c.name;
    }
}

// Zero or negative divisors have to be caught before any division, and they end like a missing
// drive: -1 cylinders in the return value and in `params`.
TEST_F(AtaGeometryTest, DataThatWouldDivideByZeroIsADriveNotFound) {
    struct Case {
        const char* name;
        Words words;
    };
    // 0xFFFF is -1 as a signed 16-bit word. Zero current heads are refused here because CHS
    // addressing divides by them; the same zero is accepted in LBA mode by the test above.
    const Case cases[] = {
        {"0 heads", With(Drive(1048, TWENTY_GIB), {{3, 0}})},
        {"0 sectors per track", With(Drive(1048, TWENTY_GIB), {{6, 0}})},
        {"negative heads", With(Drive(1048), {{3, 0xFFFF}})},
        {"0 current heads in CHS mode", With(Drive(1048), {{53, 1}, {55, 0}, {56, 63}})},
        {"0 current sectors in CHS mode", With(Drive(1048), {{53, 1}, {55, 16}, {56, 0}})},
        {"no plausible data", {{1, 1}}},
    };
    for (const Case& c : cases) {
        ata.Attach(AtaPosition::SS, ata_testing::OpenImage(image.Path())).faults.identifyWords = c.words;
        // The master is healthy, so the refusal of code 4 can only come from the words of the
        // slave SS.
        ata.Attach(AtaPosition::SM, ata_testing::OpenImage(image.Path()));
        DriveParams params;
        EXPECT_EQ(DetectGeometry(4, params).cylinders, -1) << c.name;
        EXPECT_EQ(params.cylinders, -1) << c.name;
    }
}

// 30 cylinders * 16 heads * 63 sectors are 30240 sectors. With 30 cylinders there is nothing to
// translate, and LBA mode stays off.
TEST_F(AtaGeometryTest, TheDefaultGeometryOfTheVirtualDrive) {
    Attach(AtaPosition::PM, image);
    DriveParams params;
    const Geometry g = DetectGeometry(1, params);
    EXPECT_EQ(g.cylinders, 30);
    EXPECT_EQ(g.heads, 16);
    EXPECT_EQ(g.sectorsPerTrack, 63);
    EXPECT_EQ(params.ataLbaMode, 0);
}

// KDHEADS is set to two values that would both change an ATA drive's result; for BIOS disk 128 the
// geometry must be the same each time.
TEST_F(AtaGeometryTest, KdheadsIsIgnoredForBiosDisks) {
    AttachDisk(pc, image.Path());
    pc.environment = {{"KDHEADS", "ORIGINAL"}};
    DriveParams params;
    const Geometry original = DetectGeometry(128, params);
    pc.environment = {{"KDHEADS", "2"}};
    const Geometry two = DetectGeometry(128, params);
    EXPECT_EQ(two.cylinders, original.cylinders);
    EXPECT_EQ(two.heads, 16);
    // The drive's own heads are filled in for ATA positions only, so they stay 0 here.
    EXPECT_EQ(params.ataHeads, 0);
}

}  // namespace
