// The int 13h protocol of the sector transfers and the read-ahead caches, checked
// register by register through the virtual PC's call log.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "disk/bios_disk.h"
#include "disk/sector_io.h"
#include "test_support.h"

namespace {

using host::LoggedCall;
using testing_support::AttachDisk;
using testing_support::FilledSector;
using testing_support::TempImage;

// Puts a virtual PC in place for each test and records its calls, so a test can count and inspect
// the int 13h requests that the disk code makes.
class BiosTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::VirtualPc::SetCurrent(&pc);
        pc.Log().enabled = true;
        // The read-ahead caches live outside the fixture. Without the reset, a sector cached from
        // the disk of an earlier test could be served here and the expected BIOS call would be
        // missing.
        ResetSectorCaches();
    }
    // `pc` is destroyed with the fixture right after this, so the global pointer to it must be
    // cleared first.
    void TearDown() override { host::VirtualPc::SetCurrent(nullptr); }

    // `edd` decides how the disk is addressed: by the extended functions with a packet, or by
    // cylinder, head and sector in registers. Code 128, 80h, is the first hard disk.
    DriveParams Params(int32_t c, int32_t h, int32_t s, bool edd, DriveCode code = 128) {
        DriveParams p;
        p.driveCode = code;
        p.cylinders = c;
        p.heads = h;
        p.sectorsPerTrack = s;
        p.biosExtensions = edd ? FLAG_TRUE : FLAG_FALSE;
        return p;
    }

    // Keeps only int 13h calls, in the order made, so other interrupts cannot shift the indexes
    // used in the tests.
    std::vector<LoggedCall> DiskCalls() const {
        std::vector<LoggedCall> out;
        for (const LoggedCall& c : pc.Log().calls)
            if (c.kind == LoggedCall::Kind::Interrupt && c.vector == 0x13) out.push_back(c);
        return out;
    }

    // The LBA and count of every extended read, from the packets passed in.
    std::vector<std::pair<uint32_t, uint16_t>> ExtendedReads() const {
        std::vector<std::pair<uint32_t, uint16_t>> out;
        for (const LoggedCall& c : DiskCalls()) {
            // AH holds the function. Writes (43h) and the CHS functions are skipped, as their
            // requests are not extended reads.
            if (platform::High(c.before.ax) != 0x42) continue;
            uint32_t lba = 0;
            uint16_t count = 0;
            // In the packet the count is the word at offset 2 and the LBA starts at offset 8. Its
            // low 32 bits are enough for the small disks used here.
            std::memcpy(&count, c.request.data() + 2, 2);
            std::memcpy(&lba, c.request.data() + 8, 4);
            out.emplace_back(lba, count);
        }
        return out;
    }

    host::VirtualPc pc;
};

TEST_F(BiosTransferTest, ExtendedReadPassesThePacketForTheCallersBuffer) {
    TempImage image(64);
    AttachDisk(pc, image.Path());
    uint8_t buffer[8 * 512];
    ASSERT_EQ(BiosReadSectors(buffer, sizeof buffer, Params(1, 1, 63, true), 5, 8), FLAG_TRUE);

    const auto calls = DiskCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].before.ax, 0x4200);
    EXPECT_EQ(calls[0].before.dx, 0x0080);
    // Mapping the same buffer again gives the address the BIOS should have received. A transfer by
    // way of another buffer would show a different one.
    const platform::FarPointer where = pc.Memory().Map(buffer);
    // A packet of 16 bytes: its size 10h, a zero, the count 8 as a word, the offset and segment of
    // the buffer, then LBA 5 in eight bytes, each value low byte first.
    const std::vector<uint8_t> expected = {0x10, 0x00, 0x08, 0x00,
                                           static_cast<uint8_t>(where.offset), static_cast<uint8_t>(where.offset >> 8),
                                           static_cast<uint8_t>(where.segment), static_cast<uint8_t>(where.segment >> 8),
                                           0x05, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(calls[0].request, expected);
}

// The CHS registers are built from the geometry the BIOS reports, so each transfer is a pair of
// calls: function 08h, then 02h with the sector count in AL.
TEST_F(BiosTransferTest, ChsReadAsksTheBiosGeometryBeforeEveryTransfer) {
    TempImage image(uint64_t{1100} * 255 * 63);  // sparse
    AttachDisk(pc, image.Path(), host::BiosGeometry{1024, 255, 63}, false);
    // The parameters claim 2000 cylinders, more than the BIOS's 1024, so the last read below
    // passes the disk's own range and is stopped by the BIOS limit alone.
    const DriveParams p = Params(2000, 255, 63, false);
    uint8_t buffer[8 * 512];
    struct Case {
        Lba lba;
        uint16_t cx;  // CH = cylinder low byte, CL = cylinder bits 9-8 in bits 7-6, then the sector
        uint16_t dx;
    };
    // For the second case cylinder 300 is 12Ch: CH takes 2Ch, and its upper bits 01 go to the top
    // of CL, where with sector 5 they give 45h. The third case is the last address that fits:
    // cylinder 1023, head 254, sector 63.
    const Case cases[] = {
        {255 * 63, 0x0101, 0x0080},                // cylinder 1, head 0, sector 1
        {300 * 255 * 63 + 2 * 63 + 4, 0x2C45, 0x0280},  // cylinder 12Ch, head 2, sector 5
        {1023 * 255 * 63 + 254 * 63 + 62, 0xFFFF, 0xFE80},
    };
    for (const Case& c : cases) {
        pc.Log().calls.clear();
        EXPECT_EQ(BiosReadSectors(buffer, sizeof buffer, p, c.lba, 8), FLAG_TRUE);
        const auto calls = DiskCalls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].before.ax, 0x0800);
        EXPECT_EQ(calls[0].before.dx, 0x0080);
        EXPECT_EQ(calls[1].before.ax, 0x0208);
        EXPECT_EQ(calls[1].before.cx, c.cx) << c.lba;
        EXPECT_EQ(calls[1].before.dx, c.dx) << c.lba;
        const platform::FarPointer where = pc.Memory().Map(buffer);
        EXPECT_EQ(calls[1].before.es, where.segment);
        EXPECT_EQ(calls[1].before.bx, where.offset);
    }
    pc.Log().calls.clear();
    EXPECT_EQ(BiosReadSectors(buffer, sizeof buffer, p, 1024 * 255 * 63, 8), FLAG_FALSE);
    EXPECT_EQ(DiskCalls().size(), 1u) << "a cylinder past the BIOS's 1024 is refused after function 08h";
}

// Three refusals are decided from the arguments alone: a buffer too small for the count, a drive
// code that is no BIOS disk, and a range past the end.
TEST_F(BiosTransferTest, RefusalsReachNoBios) {
    TempImage image(1000);
    AttachDisk(pc, image.Path());
    uint8_t buffer[8 * 512];
    const DriveParams p = Params(1000, 1, 1, true);
    EXPECT_EQ(BiosReadSectors(buffer, 7 * 512, p, 0, 8), FLAG_FALSE);
    EXPECT_EQ(BiosReadSectors(buffer, sizeof buffer, Params(1000, 1, 1, true, 5), 0, 8), FLAG_FALSE);
    // 993 + 8 is 1001, one more than the disk's 1000 sectors. Starting at 992 the read ends
    // exactly at 1000 and is allowed.
    EXPECT_EQ(BiosReadSectors(buffer, sizeof buffer, p, 993, 8), FLAG_FALSE);
    EXPECT_EQ(DiskCalls().size(), 0u);
    EXPECT_EQ(BiosReadSectors(buffer, sizeof buffer, p, 992, 8), FLAG_TRUE);
    EXPECT_EQ(DiskCalls().size(), 1u);
}

// Codes 128 and 129 are the two attached disks, so 129 works and 130, the next one, has to fail.
TEST_F(BiosTransferTest, ThirdDiskFailsOnAMachineWithTwo) {
    TempImage one(2016), two(2016);
    AttachDisk(pc, one.Path(), std::nullopt, false);
    AttachDisk(pc, two.Path(), std::nullopt, false);
    SectorBuffer sector;
    EXPECT_EQ(BiosTransferSector(sector.bytes, Params(2, 16, 63, false, 129), 0, 0), FLAG_TRUE);
    EXPECT_EQ(BiosTransferSector(sector.bytes, Params(2, 16, 63, false, 130), 0, 0), FLAG_FALSE);
}

// Direction 1 is a write: function 43h on the extended disk and 03h on the CHS disk.
TEST_F(BiosTransferTest, TransferSectorChoosesFunctionByDirection) {
    TempImage image(100);
    AttachDisk(pc, image.Path(), std::nullopt, true);
    AttachDisk(pc, image.Path(), std::nullopt, false);
    SectorBuffer sector;
    BiosTransferSector(sector.bytes, Params(1, 1, 100, true), 3, 1);
    BiosTransferSector(sector.bytes, Params(1, 1, 100, false, 129), 3, 1);
    const auto calls = DiskCalls();
    // One call for the extended disk and two for the CHS disk, which asks for the geometry first.
    // That is why the CHS write is at index 2.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].before.ax, 0x4300);
    // Byte 2 of the packet is the low byte of the sector count.
    EXPECT_EQ(calls[0].request[2], 1);
    EXPECT_EQ(calls[2].before.ax, 0x0301);
    // LBA 3 is cylinder 0, sector 4, because CHS sectors are counted from 1.
    EXPECT_EQ(calls[2].before.cx, 0x0004);
    EXPECT_TRUE(platform::CarrySet(calls[0].after)) << "a scan's disk is read-only";
}

// A miss fetches the wanted sector and the seven after it. The cache never reaches back, so a step
// to a lower sector costs a new fill.
TEST_F(BiosTransferTest, ReadAheadServesEightSectorsForwardOnly) {
    TempImage image(1000);
    AttachDisk(pc, image.Path());
    const DriveParams p = Params(1000, 1, 1, true);
    SectorBuffer sector;
    // Sectors 100 to 107 come from the first fill, and 108 is the first outside it, so it starts
    // the second, which covers 108 to 115.
    for (Lba lba = 100; lba <= 108; ++lba) EXPECT_EQ(ReadSector(sector, lba, p), FLAG_TRUE);
    EXPECT_EQ(ReadSector(sector, 115, p), FLAG_TRUE);  // the last sector of the second fill
    EXPECT_EQ(ReadSector(sector, 99, p), FLAG_TRUE);
    using Reads = std::vector<std::pair<uint32_t, uint16_t>>;
    EXPECT_EQ(ExtendedReads(), (Reads{{100, 8}, {108, 8}, {99, 8}}));
}

// Comparing two areas alternates between the readers. With one shared cache each switch would
// throw out the other's sectors, giving sixteen fills instead of two.
TEST_F(BiosTransferTest, TheTwoReadersKeepTheirOwnCaches) {
    TempImage image(1000);
    image.Write(300, FilledSector(0x33));
    image.Write(500, FilledSector(0x55));
    AttachDisk(pc, image.Path());
    const DriveParams p = Params(1000, 1, 1, true);
    SectorBuffer one, two;
    for (Lba k = 0; k < 8; ++k) {
        ASSERT_EQ(ReadSector(one, 300 + k, p), FLAG_TRUE);
        ASSERT_EQ(ReadSector2(two, 500 + k, p), FLAG_TRUE);
        if (k == 0) {
            EXPECT_EQ(one.bytes[0], 0x33);
            EXPECT_EQ(two.bytes[511], 0x55);
        }
    }
    // Sector 300 is still in the first reader's cache, yet the second reader has to fetch it for
    // itself: the third fill in the list.
    ASSERT_EQ(ReadSector2(two, 300, p), FLAG_TRUE);
    using Reads = std::vector<std::pair<uint32_t, uint16_t>>;
    EXPECT_EQ(ExtendedReads(), (Reads{{300, 8}, {500, 8}, {300, 8}}));
}

// From 993 on, eight sectors would run past the end, so one sector is read at a time. Such a
// sector is not cached, as the second read of 993 shows. 1000 and -1 are outside the disk and
// cause no call at all.
TEST_F(BiosTransferTest, LastSevenSectorsAreReadOneByOne) {
    TempImage image(1000);
    AttachDisk(pc, image.Path());
    const DriveParams p = Params(1000, 1, 1, true);
    SectorBuffer sector;
    EXPECT_EQ(ReadSector(sector, 993, p), FLAG_TRUE);
    EXPECT_EQ(ReadSector(sector, 993, p), FLAG_TRUE);
    EXPECT_EQ(ReadSector(sector, 999, p), FLAG_TRUE);
    EXPECT_EQ(ReadSector(sector, 1000, p), FLAG_FALSE);
    EXPECT_EQ(ReadSector(sector, -1, p), FLAG_FALSE);
    using Reads = std::vector<std::pair<uint32_t, uint16_t>>;
    EXPECT_EQ(ExtendedReads(), (Reads{{993, 1}, {993, 1}, {999, 1}}));
}

TEST_F(BiosTransferTest, FailedFillFallsBackToOneSectorAndLeavesTheCacheEmpty) {
    TempImage image(1000);
    image.Write(40, FilledSector(0x40));
    // Reads of more than one sector fail on this disk while single ones work, which is what forces
    // the fallback.
    AttachDisk(pc, image.Path()).faults.failMultiSectorReads = true;
    const DriveParams p = Params(1000, 1, 1, true);
    SectorBuffer sector;
    EXPECT_EQ(ReadSector(sector, 40, p), FLAG_TRUE);
    EXPECT_EQ(sector.bytes[100], 0x40);
    EXPECT_EQ(ReadSector(sector, 41, p), FLAG_TRUE);
    using Reads = std::vector<std::pair<uint32_t, uint16_t>>;
    // The read of 41 tries eight sectors again. Had the failed fill at 40 been kept as valid, 41
    // would have been served from it with wrong data and no call.
    EXPECT_EQ(ExtendedReads(), (Reads{{40, 8}, {40, 1}, {41, 8}, {41, 1}}));
}

// The fill at 42 and its single-sector retry both fail. The fill at 43 covers 43 to 50, which
// leaves the bad sector out, so it succeeds.
TEST_F(BiosTransferTest, UnreadableSectorFailsAfterItsFallback) {
    TempImage image(1000);
    AttachDisk(pc, image.Path()).faults.unreadable = {42};
    const DriveParams p = Params(1000, 1, 1, true);
    SectorBuffer sector;
    EXPECT_EQ(ReadSector(sector, 42, p), FLAG_FALSE);
    EXPECT_EQ(ReadSector(sector, 43, p), FLAG_TRUE);
}

// 11 and 21 lie inside the areas cached from 10 and 20, so without the write they would need no
// call. The two further fills prove that both caches were emptied, whatever the result of the
// write.
TEST_F(BiosTransferTest, WriteEmptiesBothCachesEvenWhenItFails) {
    TempImage image(1000);
    AttachDisk(pc, image.Path());
    const DriveParams p = Params(1000, 1, 1, true);
    SectorBuffer sector;
    ReadSector(sector, 10, p);
    ReadSector2(sector, 20, p);
    EXPECT_EQ(WriteSector(sector, p, 10), FLAG_FALSE);  // the disk is not open for writing
    ReadSector(sector, 11, p);
    ReadSector2(sector, 21, p);
    using Reads = std::vector<std::pair<uint32_t, uint16_t>>;
    EXPECT_EQ(ExtendedReads(), (Reads{{10, 8}, {20, 8}, {11, 8}, {21, 8}}));
}

}  // namespace
