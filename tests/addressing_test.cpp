// Sector numbering over the logical geometry, the register byte shifts, and the
// judgement of a pair of twin FAT sectors.
#include <gtest/gtest.h>

#include "disk/drive_params.h"
#include "fatsearch/pair_class.h"

namespace {

// Sets just the geometry; the other drive parameters play no part in these tests.
DriveParams Geometry(int32_t c, int32_t h, int32_t s) {
    DriveParams p;
    p.cylinders = c;
    p.heads = h;
    p.sectorsPerTrack = s;
    return p;
}

TEST(LbaToChs, RoundTripsTrackAndCylinderEdges) {
    struct Case {
        int32_t heads, sectors;
        Lba lba;
        int32_t cylinder;
        int16_t head, sector;
    };
    // With 255 heads and 63 sectors a cylinder holds 16065 sectors, so 16064 is its last one, head
    // 254 sector 63, and 16065 opens cylinder 1. With 16 heads the cylinder holds 1008.
    const Case cases[] = {
        {255, 63, 0, 0, 0, 1},          {255, 63, 62, 0, 0, 63},      {255, 63, 63, 0, 1, 1},
        {255, 63, 255 * 63 - 1, 0, 254, 63},                          {255, 63, 255 * 63, 1, 0, 1},
        {16, 63, 1008, 1, 0, 1},        {16, 63, 1007, 0, 15, 63},
        {255, 63, 40000 * 255 * 63 + 64, 40000, 1, 2},  // beyond cylinder 32767 keeps its number
    };
    for (const Case& c : cases) {
        const DriveParams p = Geometry(100000, c.heads, c.sectors);
        const ChsAddress chs = LbaToChs(c.lba, p);
        EXPECT_EQ(chs.cylinder, c.cylinder) << c.lba;
        EXPECT_EQ(chs.head, c.head) << c.lba;
        EXPECT_EQ(chs.sector, c.sector) << c.lba;
        EXPECT_EQ(ChsToLba(chs.cylinder, chs.head, chs.sector, p), c.lba);
    }
}

// Callers must test the range first, as LocationInRange does: sector 0 yields -1, and head 16 of a
// 16-head disk yields the first sector of cylinder 1.
TEST(ChsToLba, HasNoRangeCheck) {
    const DriveParams p = Geometry(10, 16, 63);
    EXPECT_EQ(ChsToLba(0, 0, 0, p), -1);
    EXPECT_EQ(ChsToLba(0, 0, 1, p), 0);
    EXPECT_EQ(ChsToLba(0, 0, 64, p), 63);  // a sector beyond the track lands in the next one
    EXPECT_EQ(ChsToLba(0, 16, 1, p), 1008);
}

// The right shift must fill with zeros: 8001h gives 80h, 128, where a sign-extending shift would
// give -128. The left shift drops the old high byte, so 80h becomes 8000h, -32768 as a signed
// word.
TEST(Shifts, MoveBytesAsUnsignedWords) {
    EXPECT_EQ(static_cast<uint16_t>(ShiftLeft8(0x1234)), 0x3400);
    EXPECT_EQ(ShiftLeft8(0x80), -32768);
    EXPECT_EQ(ShiftRight8(0x1234), 0x12);
    EXPECT_EQ(ShiftRight8(static_cast<int16_t>(0x8001)), 128);
    EXPECT_EQ(ShiftRight8(-1), 255);
}

SectorBuffer Filled(uint8_t value) {
    SectorBuffer b;
    for (uint8_t& x : b.bytes) x = value;
    return b;
}

// A failed read makes the pair Bad even when the buffers are equal. Next, equality makes it Good,
// even with both sectors filled. After that, a single filled sector makes it Repairable, whatever
// its twin holds; a remaining difference is Bad.
TEST(ClassifySectorPair, FirstRuleThatHoldsWins) {
    const SectorBuffer fill = Filled(FDISK_FILL_BYTE), zero = Filled(0), fat = Filled(0x12);
    SectorBuffer almostFill = fill;
    // One differing byte is enough to stop a sector counting as filler.
    almostFill.bytes[511] = 0;
    struct Case {
        // References, so the buffers above must outlive the table.
        const SectorBuffer& one;
        const SectorBuffer& two;
        bool readFailed;
        SectorPairClass expected;
    };
    const Case cases[] = {
        {fat, fat, false, SectorPairClass::Good},
        {fill, fill, false, SectorPairClass::Good},
        {fill, fat, false, SectorPairClass::Repairable},
        {fat, fill, false, SectorPairClass::Repairable},
        {fill, zero, false, SectorPairClass::Repairable},
        {fat, zero, false, SectorPairClass::Bad},
        {almostFill, fat, false, SectorPairClass::Bad},
        {fat, fat, true, SectorPairClass::Bad},
        {fill, fat, true, SectorPairClass::Bad},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(ClassifySectorPair(cases[i].one, cases[i].two, cases[i].readFailed), cases[i].expected) << i;
}

}  // namespace
