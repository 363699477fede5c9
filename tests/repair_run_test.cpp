// Whole runs of REPAIR on a FAT made by mkfs.fat and then damaged by fdisk's filler: the
// report byte for byte, the lock before the first write, and the image afterwards, in
// which only the sectors the repair counts have changed, to their twins' content.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "disk_fixture.h"

namespace {

using namespace testdisk;

// Each test starts from an undamaged image whose content is kept in `pristine`. It then damages
// the file, mostly keeps a second copy of that state, runs the program and compares the file with
// one or both.
class RepairRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override {
        Make("repair.img", 16);
        pristine = ReadImage(path);
        size = static_cast<int32_t>(fat.fatSize);
    }
    // Two filled sectors in copy 1 and one in copy 2.
    void FillThree() {
        // The three places differ (5, 6 and 9), so no pair loses both sides and each filled sector
        // still has a whole twin to be restored from.
        WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
        WriteSectorAt(path, Copy1(6), Filled(FDISK_FILL));
        WriteSectorAt(path, Copy2(9), Filled(FDISK_FILL));
    }
    // The header's flag is true for the runs given the repair word and false for a plain
    // examination, as in the last test.
    std::string Report(const Examined& e, const std::string& tail) const {
        return ExpectedHeader(FAT_DISK, true) + ExpectedExamination(FAT_DISK, e) + tail;
    }
    // With a FAT of 200 sectors: 197 pairs are equal, 3 have a filled side and 0 are bad; copy 1
    // keeps 198 good sectors and copy 2 keeps 199.
    Examined ThreeFilled() const { return {fat.fat1Start, size, size - 3, 3, 0, "OK", "OK", size - 2, size - 1}; }

    Image pristine;
    int32_t size = 0;
};

TEST_F(RepairRun, RewritesFilledSectorsFromTheirTwinsInEitherCopy) {
    ASSERT_LT(fat.fat1Start, FAT_DISK.sectors);  // the words name head 0 of cylinder 0
    FillThree();
    // Taken after the damage and before the run, so the later comparison shows the run's own
    // writes and nothing of FillThree.
    const Image damaged = ReadImage(path);
    Machine m(path, FAT_DISK);
    // Has to be on before the run, since the lock's position and the writes are read from this log
    // afterwards.
    m.pc.Log().enabled = true;
    // Lower case here and upper case in the other tests: both spellings must start the repair.
    EXPECT_EQ(m.Run(Words("repair")), 0);
    EXPECT_EQ(m.pc.output, Report(ThreeFilled(), Lines({"", "Sectors repaired:   3 "})));

    const Image after = ReadImage(path);
    EXPECT_EQ(ChangedSectors(damaged, after), (std::set<uint64_t>{Copy1(5), Copy1(6), Copy2(9)}));
    EXPECT_EQ(after, pristine);  // each rewritten sector now holds its twin's content

    // One lock, with its registers, before the first of the three writes.
    ASSERT_EQ(m.pc.Dos().Locks().size(), 1u);
    EXPECT_TRUE(m.pc.Dos().Locks()[0].granted);
    // The position is used as an index two lines down, so it is first checked to lie inside the
    // log.
    const size_t lock = FirstLockPosition(m.pc.Log());
    ASSERT_LT(lock, m.pc.Log().calls.size());
    const platform::Registers& r = m.pc.Log().calls[lock].before;
    // DOS's generic IOCTL call for block devices. CX holds category 08h and function 4Bh, which
    // locks a physical volume; BX holds lock level 1 in its high byte and drive 80h in its low
    // byte.
    EXPECT_EQ(r.ax, 0x440D);
    EXPECT_EQ(r.bx, 0x0180);
    EXPECT_EQ(r.cx, 0x084B);
    EXPECT_EQ(r.dx, 0x0001);
    const std::vector<DiskWrite> writes = DiskWrites(m.pc.Log());
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_LT(lock, writes[0].position);
}

TEST_F(RepairRun, AFailedWriteIsNotCountedAndChangesNothing) {
    FillThree();
    const Image damaged = ReadImage(path);
    Machine m(path, FAT_DISK);
    // Just one of the three writes fails. The other two, one in each copy, must still be made, and
    // the exit code stays 0.
    m.Disk().faults.unwritable = {Copy1(6)};
    EXPECT_EQ(m.Run(Words("REPAIR")), 0);
    EXPECT_EQ(m.pc.output, Report(ThreeFilled(), Lines({"", "Sectors repaired:   2 "})));
    const Image after = ReadImage(path);
    EXPECT_EQ(ChangedSectors(damaged, after), (std::set<uint64_t>{Copy1(5), Copy2(9)}));
    EXPECT_EQ(after[Copy1(5)], pristine[Copy1(5)]);
    EXPECT_EQ(after[Copy2(9)], pristine[Copy2(9)]);
}

TEST_F(RepairRun, EveryWriteFailing) {
    FillThree();
    const Image damaged = ReadImage(path);
    Machine m(path, FAT_DISK);
    m.pc.Log().enabled = true;
    // Reads still work, so the examination reports the same figures as without the fault; only the
    // repaired count drops to 0.
    m.Disk().faults.failWrites = true;
    EXPECT_EQ(m.Run(Words("REPAIR")), 0);
    EXPECT_EQ(m.pc.output, Report(ThreeFilled(), Lines({"", "Sectors repaired:   0 "})));
    EXPECT_EQ(DiskWrites(m.pc.Log()).size(), 3u);  // each attempted once, none counted
    EXPECT_EQ(ReadImage(path), damaged);
}

TEST_F(RepairRun, ADiskThatCannotBeOpenedForWritingIsNotWritten) {
    // Another program holds the image: the lock is refused, the repair goes on, and the
    // virtual PC fails every write.
    FillThree();
    const Image damaged = ReadImage(path);
    // A flock belongs to the opened file, not to the process, so it also conflicts with a second
    // opening of the image made by this same test. It must be held until Run has returned; close
    // then releases it.
    const int holder = open(path.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Machine m(path, FAT_DISK);
    m.pc.Log().enabled = true;
    EXPECT_EQ(m.Run(Words("REPAIR")), 0);
    close(holder);
    EXPECT_EQ(m.pc.output, Report(ThreeFilled(), Lines({"", "Sectors repaired:   0 "})));
    ASSERT_EQ(m.pc.Dos().Locks().size(), 1u);
    // Refused requests are listed too, which is why the list has one entry here.
    EXPECT_FALSE(m.pc.Dos().Locks()[0].granted);
    const std::vector<DiskWrite> writes = DiskWrites(m.pc.Log());
    ASSERT_EQ(writes.size(), 3u);
    for (const DiskWrite& w : writes) EXPECT_TRUE(w.failed);
    EXPECT_FALSE(m.Disk().storage.Writable());
    EXPECT_EQ(ReadImage(path), damaged);
}

TEST_F(RepairRun, NothingToRepairWritesNothing) {
    Machine m(path, FAT_DISK);
    m.pc.Log().enabled = true;
    EXPECT_EQ(m.Run(Words("REPAIR")), 0);
    // All pairs are equal, so each count equals the FAT's length. The lock is still taken, because
    // it does not depend on there being something to write.
    EXPECT_EQ(m.pc.output, Report({fat.fat1Start, size, size, 0, 0, "OK", "OK", size, size},
                                  Lines({"", "Sectors repaired:   0 "})));
    EXPECT_EQ(m.pc.Dos().Locks().size(), 1u);
    EXPECT_TRUE(DiskWrites(m.pc.Log()).empty());
    EXPECT_EQ(ReadImage(path), pristine);
}

TEST_F(RepairRun, RefusedWithABadPairBeforeLockingOrWriting) {
    FillThree();
    // Sector 40 now differs from its twin without holding the filler, which makes a bad pair. That
    // one pair refuses the whole repair, though the three filled sectors alone could be rewritten.
    // Copy 1 has three damaged sectors (5, 6 and 40), hence size - 3; four pairs are unequal,
    // hence size - 4.
    WriteSectorAt(path, Copy1(40), Filled(PATTERN));
    const Image damaged = ReadImage(path);
    Machine m(path, FAT_DISK);
    EXPECT_EQ(m.Run(Words("REPAIR")), 1);
    EXPECT_EQ(m.pc.output, Report({fat.fat1Start, size, size - 4, 3, 1, "OK", "OK", size - 3, size - 1},
                                  Lines({"This Quorvan version cannot repair this."})));
    EXPECT_TRUE(m.pc.Dos().Locks().empty());
    EXPECT_FALSE(m.Disk().storage.Writable());
    EXPECT_EQ(ReadImage(path), damaged);
}

TEST_F(RepairRun, AnUnreadableTwinMakesThePairBadAndRefusesTheRepair) {
    WriteSectorAt(path, Copy1(5), Filled(FDISK_FILL));
    const Image damaged = ReadImage(path);
    Machine m(path, FAT_DISK);
    // With a readable twin this would be a filled pair that can be repaired. Now each copy lacks
    // one good sector, so both count size - 1, and the pair moves from filled (0) to bad (1).
    m.Disk().faults.unreadable = {Copy2(5)};
    EXPECT_EQ(m.Run(Words("REPAIR")), 1);
    EXPECT_EQ(m.pc.output, Report({fat.fat1Start, size, size - 1, 0, 1, "OK", "OK", size - 1, size - 1},
                                  Lines({"This Quorvan version cannot repair this."})));
    EXPECT_EQ(ReadImage(path), damaged);
}

TEST_F(RepairRun, AFixedFatScansAndExaminesClean) {
    FillThree();
    {
        // The block ends the first machine before the second is built on the same image, so the
        // second run depends on what reached the file.
        Machine m(path, FAT_DISK);
        ASSERT_EQ(m.Run(Words("REPAIR")), 0);
    }
    Machine m(path, FAT_DISK);
    EXPECT_EQ(m.Run(Words()), 0);
    EXPECT_EQ(m.pc.output, ExpectedHeader(FAT_DISK, false) +
                               ExpectedExamination(FAT_DISK, {fat.fat1Start, size, size, 0, 0, "OK", "OK", size, size}));
}

}  // namespace
