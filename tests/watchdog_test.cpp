// The transfer watchdog on a virtual clock: periods of 18 ticks counted from arming, the
// eleventh ends the run; busy drives bounded by it, in no real time at all.
#include <gtest/gtest.h>

#include "ata_fixture.h"
#include "disk/ata_disk.h"
#include "disk/watchdog.h"

namespace {

using ata_testing::FatDiskReport;
using host::AtaPosition;
using testing_support::Banner;
using testing_support::Lines;
using testing_support::TempImage;

const std::string TIMEOUT_LINES = Lines({"", "Disk timeout."});

class WatchdogTest : public ata_testing::AtaPcTest {
protected:
    // The exit code when polling ended the program, -1 when it did not.
    int PollExit() {
        try {
            PollWatchdog();
        } catch (const host::ProgramExit& exit) {
            return exit.code;
        }
        return -1;
    }
};

TEST_F(WatchdogTest, EndsTheProgramOnTheEleventhPeriodAfterArming) {
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t pollEvery;  // ticks between polls
    };
    const Case cases[] = {
        {"polled every tick", 1000, 1},
        {"polled every 7 ticks", 1000, 7},
        {"the counter wraps at 2^32 in between", 0xFFFFFF80u, 1},
        {"polled once at the end", 5, 198},
    };
    for (const Case& c : cases) {
        host::VirtualClock& clock = UseVirtualClock(c.start);
        pc.output.clear();
        ArmWatchdog();
        uint32_t elapsed = 0;
        while (elapsed + c.pollEvery < 198) {
            clock.Advance(c.pollEvery);
            elapsed += c.pollEvery;
            ASSERT_EQ(PollExit(), -1) << c.name << " at " << elapsed;
        }
        clock.Set(c.start + 197);
        ASSERT_EQ(PollExit(), -1) << c.name;
        EXPECT_EQ(pc.output, "") << c.name;
        clock.Advance(1);
        EXPECT_EQ(PollExit(), 3) << c.name;
        EXPECT_EQ(pc.output, TIMEOUT_LINES) << c.name;
    }
}

TEST_F(WatchdogTest, ArmingRestartsTheBudgetAndDisarmingStopsIt) {
    host::VirtualClock& clock = UseVirtualClock(100);
    ArmWatchdog();
    clock.Advance(190);
    ASSERT_EQ(PollExit(), -1);
    DisarmWatchdog();
    clock.Advance(5000);
    EXPECT_EQ(PollExit(), -1) << "disarmed: ended periods are discarded";
    ArmWatchdog();
    clock.Advance(197);
    EXPECT_EQ(PollExit(), -1) << "armed again: a full budget";
    clock.Advance(1);
    EXPECT_EQ(PollExit(), 3);
}

TEST_F(WatchdogTest, ACountThatGoesBackAtMidnightRestartsThePeriod) {
    host::VirtualClock& clock = UseVirtualClock(0x1800B0 - 20);  // the BIOS count restarts at 1800B0h
    ArmWatchdog();
    clock.Advance(19);
    ASSERT_EQ(PollExit(), -1);  // one period ended
    clock.Set(3);
    ASSERT_EQ(PollExit(), -1);
    clock.Set(3 + 9 * 18 + 17);
    ASSERT_EQ(PollExit(), -1) << "ten periods so far";
    clock.Advance(1);
    EXPECT_EQ(PollExit(), 3);
}

// Whole runs on a drive that is busy after every command, on a clock that moves one
// tick every 50 reads: a poll loop sees the time pass, as on a PC, only faster.
class BusyDriveTest : public ata_testing::AtaPcTest {
protected:
    void SetUp() override {
        AtaPcTest::SetUp();
        ata_testing::WriteFatDisk(image);
        drive = &Attach(AtaPosition::PM, image);
        clock = &UseVirtualClock(0, 50);
    }
    TempImage image{ata_testing::FAT_DISK_SECTORS};
    host::AtaDrive* drive = nullptr;
    host::VirtualClock* clock = nullptr;
};

TEST_F(BusyDriveTest, ElevenSecondsBusyIsATimeout) {
    drive->faults.busySeconds = 11;
    const auto result = testing_support::RunOn(pc, "PM");
    EXPECT_EQ(result.output, Banner() + TIMEOUT_LINES);
    EXPECT_EQ(result.code, 3);
}

TEST_F(BusyDriveTest, NineSecondsBusyOnEveryCommandStillFinishesTheScan) {
    drive->faults.busySeconds = 9;
    const auto result = testing_support::RunOn(pc, "PM");
    EXPECT_EQ(result.output, FatDiskReport("Disk number: PM  Cylinders: 30   Heads: 16   Sectors: 63 "));
    EXPECT_EQ(result.code, 0);
    EXPECT_GT(clock->Ticks(), 100u * 198) << "many operations, each within its own budget";
}

TEST_F(BusyDriveTest, AReadThatStaysBusyEndsInTheWaitingLoop) {
    drive->faults.busyForever = true;
    DriveParams params;
    params.driveCode = 1;
    params.ataLbaMode = FLAG_TRUE;
    SectorBuffer buffer;
    pc.output.clear();
    int code = -1;
    try {
        AtaReadSector(buffer, 0, params);
    } catch (const host::ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(pc.output, TIMEOUT_LINES);
}

}  // namespace
