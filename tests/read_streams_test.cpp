// Each copy of the FAT is read as a stream of its own through the read-ahead of one
// reader, so that the alternating reads of a pair do not evict each other: the number
// of BIOS reads shows it.
#include <gtest/gtest.h>

#include "disk_fixture.h"

namespace {

using namespace testdisk;

constexpr Geometry DISK{2, 2, 8};

uint64_t BiosReads(const host::CallLog& log) {
    uint64_t reads = 0;
    for (const host::LoggedCall& c : log.calls) {
        const uint8_t function = platform::High(c.before.ax);
        if (c.kind == host::LoggedCall::Kind::Interrupt && c.vector == 0x13 && (function == 0x42 || function == 0x02))
            ++reads;
    }
    return reads;
}

TEST(ReadStreams, EightSectorsAtATimeForEachCopy) {
    struct Case {
        const char* words;
        uint64_t reads;
    };
    // Copy 1 in sectors 1 to 15, copy 2 in 16 to 30. The examination fills each reader's
    // cache twice, the signature lines twice more through the first reader; REPAIR then
    // fills both twice again; TWINFIX finds copy 2 at 16 still in the first reader's
    // cache and fills only three times before its one write.
    const Case cases[] = {
        {"1 0 0 2 15", 6},
        {"1 0 0 2 15 REPAIR", 10},
        {"1 0 0 2 15 TWINFIX", 9},
    };
    for (const Case& c : cases) {
        const testing_support::TempImage image(DISK.Total());
        const std::string& path = image.Path();
        Sector signature = Filled(0);
        signature[0] = 0xF8, signature[1] = 0xFF, signature[2] = 0xFF;
        WriteSectorAt(path, 1, signature);
        WriteSectorAt(path, 16, signature);
        if (std::string(c.words).ends_with("TWINFIX")) WriteSectorAt(path, 15, Filled(PATTERN));
        Machine m(path, DISK);
        m.pc.Log().enabled = true;
        EXPECT_EQ(m.Run(c.words), 0) << c.words;
        EXPECT_EQ(BiosReads(m.pc.Log()), c.reads) << c.words;
    }
}

}  // namespace
