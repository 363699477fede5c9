// The FAT-shape tests at their thresholds, and the fraction test of TWINFIX's progress line.
#include <gtest/gtest.h>

#include "repair/fat_shape.h"
#include "repair/percent_done.h"

namespace {

SectorBuffer Filled(uint8_t byte) {
    SectorBuffer s;
    for (uint8_t& b : s.bytes) b = byte;
    return s;
}

void SetEntry16(SectorBuffer& s, int i, uint16_t value) {
    s.bytes[2 * i] = static_cast<uint8_t>(value);
    s.bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr uint16_t UNSHAPED_EVEN = 0x3107;
constexpr uint16_t UNSHAPED_ODD = 0x3109;

// Entries that are neither 0, FFFFh nor one above the entry before, with high bytes of
// 31h: 3107h, 3109h, 3107h, ...
SectorBuffer Unshaped16() {
    SectorBuffer s;
    for (int i = 0; i < 256; ++i) SetEntry16(s, i, i % 2 == 0 ? UNSHAPED_EVEN : UNSHAPED_ODD);
    return s;
}

// `steps` chain steps in pairs "n, n + 1" at entries 2 and 3, 6 and 7, ... of an
// otherwise unshaped sector.
SectorBuffer WithChainSteps(int steps) {
    SectorBuffer s = Unshaped16();
    for (int i = 0; i < steps; ++i) {
        SetEntry16(s, 4 * i + 2, 1000);
        SetEntry16(s, 4 * i + 3, 1001);
    }
    return s;
}

// `count` high bytes (offsets 3, 7, ...) of `high`, the others 55h; low bytes 55h.
SectorBuffer WithHighBytes(int count, uint8_t high) {
    SectorBuffer s = Filled(0x55);
    for (int i = 0; i < count; ++i) s.bytes[4 * i + 3] = high;
    return s;
}

struct ShapeCase {
    const char* name;
    SectorBuffer sector;
    bool fat32;
    bool fat16;
};

TEST(FatShape, ThresholdsAndTypicalSectors) {
    SectorBuffer ascending;  // entries 2, 3, ..., 257: 255 chain steps
    for (int i = 0; i < 256; ++i) SetEntry16(ascending, i, static_cast<uint16_t>(i + 2));
    SectorBuffer firstIsOne = WithChainSteps(30);  // a first entry of 1 is the 31st step
    SetEntry16(firstIsOne, 0, 1);
    SectorBuffer wrapAfterEnd = Unshaped16();  // 0 after FFFFh is no chain step
    for (int i = 0; i < 31; ++i) {
        SetEntry16(wrapAfterEnd, 4 * i, 0xFFFF);
        SetEntry16(wrapAfterEnd, 4 * i + 1, 0);
    }
    // 150 shaped entries (zeros and ends) fail, 151 pass; there are no chain steps.
    SectorBuffer shaped150 = Unshaped16(), shaped151 = Unshaped16();
    for (int i = 0; i < 150; ++i) SetEntry16(shaped150, i, i % 3 == 0 ? 0xFFFF : 0);
    for (int i = 0; i < 151; ++i) SetEntry16(shaped151, i, i % 3 == 0 ? 0xFFFF : 0);

    const ShapeCase cases[] = {
        {"all zero", Filled(0x00), true, true},
        {"all FFh", Filled(0xFF), false, true},
        {"fdisk filler", Filled(0xF6), false, false},
        {"unshaped", Unshaped16(), false, false},
        {"255 chain steps", ascending, true, true},
        {"30 chain steps", WithChainSteps(30), false, false},
        {"31 chain steps", WithChainSteps(31), false, true},
        {"123 high bytes 00h", WithHighBytes(123, 0x00), false, false},
        {"124 high bytes 00h", WithHighBytes(124, 0x00), true, false},
        {"123 high bytes 0Fh", WithHighBytes(123, 0x0F), false, false},
        {"124 high bytes 0Fh", WithHighBytes(124, 0x0F), true, false},
        {"128 high bytes F0h", WithHighBytes(128, 0xF0), false, false},
        {"first entry 1", firstIsOne, false, true},
        {"0 after FFFFh", wrapAfterEnd, false, false},
        {"150 shaped entries", shaped150, false, false},
        {"151 shaped entries", shaped151, false, true},
    };
    for (const ShapeCase& c : cases) {
        EXPECT_EQ(LooksLikeFat32(c.sector), c.fat32) << c.name;
        EXPECT_EQ(LooksLikeFat16(c.sector), c.fat16) << c.name;
        EXPECT_EQ(LooksLikeFat(c.sector), c.fat32 || c.fat16) << c.name;
    }
}

TEST(FatShape, ChainStepsAndShapedEntriesAddUp) {
    // 30 chain steps alone fail; 30 steps with 121 zeros make 151 shaped entries.
    SectorBuffer s = WithChainSteps(30);
    EXPECT_FALSE(LooksLikeFat16(s));
    for (int i = 130; i < 251; ++i) SetEntry16(s, i, 0);
    EXPECT_TRUE(LooksLikeFat16(s));
    SetEntry16(s, 130, UNSHAPED_EVEN);  // one zero fewer: 150
    EXPECT_FALSE(LooksLikeFat16(s));
}

TEST(ProgressStepDue, StrictExactFractions) {
    struct Case {
        int32_t repaired, notGood, percentShown;
        bool due;
    };
    const Case cases[] = {
        {100, 100, 0, false},        // at most 100 not good: never a progress line
        {11, 101, 0, true},          // 11/101 > 1/10
        {10, 101, 0, false},         // 10/101 < 1/10
        {15, 150, 0, false},         // exactly a tenth is not more
        {16, 150, 0, true},
        {16, 150, 10, false},
        {136, 150, 80, true},        // 136/150 > 9/10
        {150, 150, 90, false},       // 150/150 is not more than 100/100
        {151, 150, 90, true},        // more written than were not good
        {2147483647, 2147483647, 90, false},
        {2147483647, 2147483646, 90, true},
        {1073741824, 2147483647, 40, true},  // just over a half
        {1073741823, 2147483647, 40, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressStepDue(c.repaired, c.notGood, c.percentShown), c.due)
            << c.repaired << "/" << c.notGood << " after " << c.percentShown;
}

}  // namespace
