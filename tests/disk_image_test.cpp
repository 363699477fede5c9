// The disk image's read counters and its optional read trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "error_print.h"
#include "host/storage/disk_image.h"
#include "test_support.h"

namespace {

using testing_support::FilledSector;
using testing_support::TempImage;

TEST(DiskImage, TraceRecordsEachReadOnlyWhileSet) {
    TempImage file(64);
    file.Write(5, FilledSector(0xA5));
    host::DiskImage image;
    host::StorageError error;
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

namespace {

// The disk written is the one examined: a file put in its place in between is untouched.
TEST(DiskImage, WritesGoToTheFileExaminedEvenWhenItsNameWasTakenOver) {
    TempImage file(16);
    host::DiskImage image;
    host::StorageError error;
    ASSERT_TRUE(image.Open(file.Path(), error)) << error;
    const std::string examined = file.Path() + ".examined";
    ASSERT_EQ(rename(file.Path().c_str(), examined.c_str()), 0);
    TempImage other(16);  // an unrelated disk now bears the name
    ASSERT_EQ(rename(other.Path().c_str(), file.Path().c_str()), 0);

    ASSERT_TRUE(image.OpenForWriting(error)) << error;
    EXPECT_EQ(image.Write(3, 1, FilledSector(0x77).data()), 0);
    EXPECT_EQ(file.Read(3), FilledSector(0)) << "the file now under the name is not written";
    host::DiskImage check;
    ASSERT_TRUE(check.Open(examined, error));
    testing_support::Sector sector{};
    ASSERT_TRUE(check.Read(3, 1, sector.data()));
    EXPECT_EQ(sector, FilledSector(0x77));
    std::remove(examined.c_str());
}

// Either kind of lock another program holds keeps the disk from being written.
TEST(DiskImage, WritingIsRefusedWhileAnotherHoldsAFlockOrAnOfdLock) {
    TempImage file(16);
    for (const bool ofd : {false, true}) {
        const int holder = open(file.Path().c_str(), O_RDONLY);
        struct flock shared {};
        shared.l_type = F_RDLCK;  // as QEMU holds its permission bytes
        shared.l_start = 100;
        shared.l_len = 1;
        ASSERT_EQ(ofd ? fcntl(holder, F_OFD_SETLK, &shared) : flock(holder, LOCK_SH), 0);
        host::DiskImage image;
        host::StorageError error;
        ASSERT_TRUE(image.Open(file.Path(), error)) << error;
        EXPECT_FALSE(image.OpenForWriting(error)) << (ofd ? "OFD" : "flock");
        EXPECT_EQ(error.failure, host::StorageFailure::InUse);
        EXPECT_EQ(error.path, file.Path());
        EXPECT_EQ(error.other, "") << "the lock is held on the disk's own name";
        EXPECT_NE(image.Write(0, 1, FilledSector(1).data()), 0);
        close(holder);
        EXPECT_TRUE(image.OpenForWriting(error)) << error;
    }
}

}  // namespace
