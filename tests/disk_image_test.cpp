// The disk image's read counters and its optional read trace.
#include <gtest/gtest.h>

#include <vector>

#include "host/storage/disk_image.h"
#include "test_support.h"

namespace {

using testing_support::FilledSector;
using testing_support::TempImage;

TEST(DiskImage, TraceRecordsEachReadOnlyWhileSet) {
    TempImage file(64);
    file.Write(5, FilledSector(0xA5));
    host::DiskImage image;
    std::string error;
    ASSERT_TRUE(image.Open(file.Path(), error)) << error;
    std::vector<uint8_t> buffer(8 * host::SECTOR_BYTES);

    ASSERT_TRUE(image.Read(0, 1, buffer.data()));  // before the trace is set
    std::vector<host::DiskRead> trace;
    image.TraceReads(&trace);
    ASSERT_TRUE(image.Read(5, 8, buffer.data()));
    EXPECT_EQ(buffer[0], 0xA5);
    ASSERT_TRUE(image.Read(63, 1, buffer.data()));
    EXPECT_FALSE(image.Read(60, 8, buffer.data()));  // past the end: refused, nothing read
    image.TraceReads(nullptr);
    ASSERT_TRUE(image.Read(1, 2, buffer.data()));

    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].offset, 5u * 512);
    EXPECT_EQ(trace[0].length, 8u * 512);
    EXPECT_EQ(trace[1].offset, 63u * 512);
    EXPECT_EQ(trace[1].length, 512u);
    EXPECT_EQ(image.Counters().readCalls, 4u);
    EXPECT_EQ(image.Counters().readBytes, 12u * 512);
}

}  // namespace
