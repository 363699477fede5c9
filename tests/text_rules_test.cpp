// The pure text rules: numbers with a sign place, right-justified fields, the
// text-to-number rule, the split of the command tail, the version texts.
#include <gtest/gtest.h>

#include <string>

#include "base/decimal_text.h"
#include "base/text_output.h"
#include "driver/command_line.h"
#include "driver/environment.h"
#include "driver/report.h"

namespace {

// A number too wide for its field loses its leading characters, the sign among them: -123 in three
// places reads 123, and 100000 in five reads 00000.
TEST(FormatRight, KeepsTheLastWidthCharacters) {
    struct Case {
        int32_t value;
        int16_t width;
        const char* expected;
    };
    const Case cases[] = {
        {7, 3, "  7"},     {0, 13, "            0"}, {-1, 3, " -1"},     {245, 9, "      245"},
        {45, 3, " 45"},    {123, 3, "123"},          {123, 2, "23"},     {-123, 3, "123"},
        {-2147483647 - 1, 13, "  -2147483648"},      {40000, 5, "40000"}, {100000, 5, "00000"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FormatRight(c.value, c.width).chars, c.expected) << c.value;
}

TEST(NumberText, HasASignPlace) {
    EXPECT_STREQ(NumberText(0).chars, " 0");
    EXPECT_STREQ(NumberText(255).chars, " 255");
    EXPECT_STREQ(NumberText(-5).chars, "-5");
    EXPECT_STREQ(NumberText(2147483647).chars, " 2147483647");
    // The sign is not counted. This is the one int32_t value whose negation does not fit, so a
    // count that negates first in 32 bits would overflow here.
    EXPECT_EQ(DigitCount(-2147483647 - 1), 10);
    EXPECT_EQ(DigitCount(0), 1);
}

TEST(PickString, AnyNonZeroFlagPicksTheFirst) {
    EXPECT_STREQ(PickString(-1, "a", "b"), "a");
    EXPECT_STREQ(PickString(1, "a", "b"), "a");
    EXPECT_STREQ(PickString(0, "a", "b"), "b");
}

TEST(ParseDecimal, LeadingNumberRoundedHalfToEven) {
    struct Case {
        const char* text;
        int32_t value;
        bool overflow;
    };
    // A half goes to the even neighbour (16.5 to 16, 17.5 to 18), but any digit beyond the half
    // rounds up, as in 2.50001. Reading stops at the first character that cannot continue the
    // number, so 1e5 is 1. Range is judged after rounding: 2147483647.5 rounds past the limit, so
    // it is clamped and flagged.
    const Case cases[] = {
        {"12", 12, false},          {"16.5", 16, false},         {"17.5", 18, false},
        {"0.4", 0, false},          {"0.5", 0, false},           {"1.5", 2, false},
        {"2.50001", 3, false},      {"2.4999", 2, false},        {"7X", 7, false},
        {"ABC", 0, false},          {"", 0, false},              {"  42", 42, false},
        {"-5", -5, false},          {"-2.5", -2, false},         {".6", 1, false},
        {".", 0, false},            {"2147483647", 2147483647, false},
        {"2147483648", 2147483647, true},                        {"2147483647.5", 2147483647, true},
        {"-2147483648", -2147483647 - 1, false},                 {"-2147483649", -2147483647 - 1, true},
        {"99999999999999999999", 2147483647, true},              {"1e5", 1, false},
    };
    for (const Case& c : cases) {
        const DecimalValue v = ParseDecimal(c.text);
        EXPECT_EQ(v.value, c.value) << c.text;
        // The flag is checked apart from the value because a clamped result looks the same as a
        // genuine 2147483647.
        EXPECT_EQ(v.overflow, c.overflow) << c.text;
    }
}

std::string Joined(const CommandWords& words, int16_t count) {
    std::string out;
    // Words are numbered from 1, so a count of 0 gives an empty string.
    for (int16_t i = 1; i <= count; ++i) out += std::string("[") + words.words[i].chars + "]";
    return out;
}

TEST(SplitWords, BlanksOnlySeparate) {
    struct Case {
        const char* text;
        int16_t count;
        const char* words;
    };
    // A tab is no separator and stays in its word. Twenty words are the most taken: with a
    // twenty-first the count is 0, not 20.
    const Case cases[] = {
        {"", 0, ""},
        {"   ", 0, ""},
        {"1", 1, "[1]"},
        {"  1   2  3 ", 3, "[1][2][3]"},
        {"PM\t", 1, "[PM\t]"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", 20, ""},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21", 0, ""},
    };
    for (const Case& c : cases) {
        CommandWords words;
        const int16_t count = SplitWords(c.text, words);
        EXPECT_EQ(count, c.count) << c.text;
        // An empty `words` means that only the count is compared, as for the row of twenty.
        if (c.words[0] != '\0') {
            EXPECT_EQ(Joined(words, count), c.words) << c.text;
        }
    }
}

TEST(VersionMinorText, SingleDigitsGetALeadingZero) {
    struct Case {
        uint16_t minor;
        const char* text;
    };
    // Two digits are the least, not the most: 5 becomes 05, while 100 keeps all three.
    const Case cases[] = {{0, "00"}, {5, "05"}, {10, "10"}, {50, "50"}, {100, "100"}, {255, "255"}};
    for (const Case& c : cases) {
        char out[8] = {};
        VersionMinorText(c.minor, out);
        EXPECT_STREQ(out, c.text);
    }
}

TEST(SizeInMegabytes, RoundsHalfToEven) {
    struct Case {
        int32_t sectors;
        int32_t megabytes;
    };
    // 2048 sectors make a megabyte, so 1024, 3072, 5120 and 7168 are exact halves and go to 0, 2,
    // 2 and 4. The last row would overflow 32 bits if half a megabyte were added before dividing.
    const Case cases[] = {{0, 0}, {1023, 0}, {1024, 0}, {1025, 1}, {3072, 2}, {5120, 2}, {7168, 4},
                          {2048, 1}, {2147483647, 1048576}};
    for (const Case& c : cases) EXPECT_EQ(SizeInMegabytes(c.sectors), c.megabytes) << c.sectors;
}

}  // namespace
