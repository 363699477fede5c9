// Numbers and counts as the program's messages on standard error write them.
#include <gtest/gtest.h>

#include "host/bytes/number_text.h"

namespace {

TEST(MessageNumbers, GroupedByThousandsAndCountedWithTheirNoun) {
    struct Case {
        uint64_t value;
        const char* grouped;
        const char* counted;
    };
    // Only 1 takes the singular, so zero reads "0 files"; 999 and 1000 sit either side of the
    // first comma, and UINT64_MAX is the largest value the type holds.
    const Case cases[] = {
        {0, "0", "0 files"},         {1, "1", "1 file"},
        {2, "2", "2 files"},         {999, "999", "999 files"},
        {1000, "1,000", "1,000 files"}, {409185, "409,185", "409,185 files"},
        {UINT64_MAX, "18,446,744,073,709,551,615", "18,446,744,073,709,551,615 files"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::Grouped(c.value), c.grouped);
        // The caller passes both noun forms; the count before them carries the same commas.
        EXPECT_EQ(host::Counted(c.value, "file", "files"), c.counted);
    }
}

}  // namespace
