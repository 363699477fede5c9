// Whole runs of TWINFIX on FATs made by mkfs.fat whose first copy was then overwritten
// in places: the report with its progress line byte for byte, and the image afterwards.
#include <gtest/gtest.h>

#include "disk_fixture.h"

namespace {

using namespace testdisk;

// The blank at the end belongs to the line, since the output is compared byte for byte.
const std::string FULL_PROGRESS = "Percent done:  10  20  30  40  50  60  70  80  90  100 ";

// Holds a FAT image together with its contents from before any damage. Tests damage the image on
// disk, run TWINFIX and compare the result with both the damaged and the pristine contents.
class TwinfixRun : public ::testing::Test, protected FatImage {
protected:
    void SetUp() override { MakeImage(16); }
    // Also called by tests that need another FAT width and at the start of each table row, so that
    // no damage carries over. `pristine` and `size` are renewed with the image, because the
    // expected reports are computed from them.
    void MakeImage(int fatBits) {
        Make("twinfix.img", fatBits);
        pristine = ReadImage(path);
        size = static_cast<int32_t>(fat.fatSize);
    }
    // Copy-1 sectors 1 to `count`, overwritten with a pattern; returns them.
    std::set<uint64_t> Overwrite(uint32_t count) {
        std::set<uint64_t> sectors;
        // Starts at 1 so that sector 0, where the signature is looked for, stays intact and copy 1
        // is still reported OK. `count` must stay below the FAT size.
        for (uint32_t i = 1; i <= count; ++i) {
            WriteSectorAt(path, Copy1(i), Filled(PATTERN));
            sectors.insert(Copy1(i));
        }
        return sectors;
    }
    std::string Report(const Examined& e, const std::string& tail) const {
        return ExpectedHeader(FAT_DISK, true) + ExpectedExamination(FAT_DISK, e) + tail;
    }
    // `bad` overwritten copy-1 sectors.
    Examined WithBad(int32_t bad) const {
        // Each overwritten sector costs one equal pair and one sector that looks like a FAT in
        // copy 1; copy 2 keeps its full count, and no pair counts as filler.
        return {fat.fat1Start, size, size - bad, 0, bad, "OK", "OK", size - bad, size};
    }

    Image pristine;
    int32_t size = 0;
};

TEST_F(TwinfixRun, HundredAndFiftyPairsWithTheProgressLine) {
    MakeImage(32);
    // Sector 160 is the highest one damaged below and must still lie inside copy 1.
    ASSERT_GT(fat.fatSize, 160u);
    // 148 sectors of other content and 2 of fdisk's filler: all 150 differ.
    std::set<uint64_t> damaged = Overwrite(148);
    for (uint32_t i : {155u, 160u}) {
        WriteSectorAt(path, Copy1(i), Filled(FDISK_FILL));
        damaged.insert(Copy1(i));
    }
    const Image before = ReadImage(path);
    Machine m(path, FAT_DISK);
    // Needed for the check at the end that compares positions in the log.
    m.pc.Log().enabled = true;
    EXPECT_EQ(m.Run(Words("twinfix")), 0);
    // The two filler pairs are reported apart from the 148 bad ones, yet both kinds are written,
    // which gives 150 repaired.
    const Examined e{fat.fat1Start, size, size - 150, 2, 148, "OK", "OK", size - 150, size};
    EXPECT_EQ(m.pc.output, Report(e, Lines({"", FULL_PROGRESS, "Sectors repaired:   150 "})));

    const Image after = ReadImage(path);
    EXPECT_EQ(ChangedSectors(before, after), damaged);
    EXPECT_EQ(after, pristine);
    ASSERT_EQ(m.pc.Dos().Locks().size(), 1u);
    EXPECT_EQ(m.pc.Dos().Locks()[0].bx, 0x0180);
    // The lock has to precede the first write; `at(0)` throws if no write was logged, so a run
    // without writes cannot pass.
    EXPECT_LT(FirstLockPosition(m.pc.Log()), DiskWrites(m.pc.Log()).at(0).position);
}

TEST_F(TwinfixRun, ProgressLineOnlyAboveAHundredNotGood) {
    struct Case {
        uint32_t overwritten;
        uint32_t failingWrites;  // the last ones
        std::string tail;
    };
    // The steps follow sectors written, not tried. With 101 to repair a tenth is 10.1: 11 written
    // pass it, so the line shows 10 and closes with 100, while 10 written fall short and the whole
    // line is left out, its 100 included.
    const Case cases[] = {
        {100, 0, Lines({"", "Sectors repaired:   100 "})},
        {101, 0, Lines({"", FULL_PROGRESS, "Sectors repaired:   101 "})},
        // The first step comes once more than a tenth of 101, 11 sectors, is written.
        {101, 90, Lines({"", "Percent done:  10  100 ", "Sectors repaired:   11 "})},
        {101, 91, Lines({"", "Sectors repaired:   10 "})},
        {101, 101, Lines({"", "Sectors repaired:   0 "})},
    };
    for (const Case& c : cases) {
        MakeImage(16);
        const std::set<uint64_t> damaged = Overwrite(c.overwritten);
        const Image before = ReadImage(path);
        Machine m(path, FAT_DISK);
        std::set<uint64_t> unwritable;
        // The failing sectors are the last ones: 101 with 90 failing gives 12 to 101, so 1 to 11
        // are written. With none failing the loop starts past its end and adds nothing.
        for (uint32_t i = c.overwritten - c.failingWrites + 1; i <= c.overwritten; ++i) unwritable.insert(Copy1(i));
        m.Disk().faults.unwritable = unwritable;
        // Failed writes do not change the result of the run; they show only in the repaired count.
        EXPECT_EQ(m.Run(Words("TWINFIX")), 0) << c.overwritten << " " << c.failingWrites;
        EXPECT_EQ(m.pc.output, Report(WithBad(static_cast<int32_t>(c.overwritten)), c.tail))
            << c.overwritten << " " << c.failingWrites;
        std::set<uint64_t> written;
        for (uint64_t s : damaged)
            if (unwritable.count(s) == 0) written.insert(s);
        const Image after = ReadImage(path);
        EXPECT_EQ(ChangedSectors(before, after), written);
        for (uint64_t s : written) EXPECT_EQ(after[s], pristine[s]);
    }
}

TEST_F(TwinfixRun, EveryWriteFailingShowsNoProgress) {
    Overwrite(120);
    const Image before = ReadImage(path);
    Machine m(path, FAT_DISK);
    m.Disk().faults.failWrites = true;
    EXPECT_EQ(m.Run(Words("TWINFIX")), 0);
    // 120 bad pairs are enough for a progress line, but without a successful write no step is
    // reached.
    EXPECT_EQ(m.pc.output, Report(WithBad(120), Lines({"", "Sectors repaired:   0 "})));
    EXPECT_EQ(ReadImage(path), before);
}

TEST_F(TwinfixRun, UnreadablePairsAreLeftAlone) {
    const std::set<uint64_t> damaged = Overwrite(3);
    // Left out of `damaged` on purpose, so the comparison of changed sectors below also fails if
    // sector 7 is written.
    WriteSectorAt(path, Copy1(7), Filled(PATTERN));  // its twin cannot be read
    const Image before = ReadImage(path);
    ASSERT_NE(before[Copy2(4)], Filled(0));  // a zeroed buffer would differ from it
    Machine m(path, FAT_DISK);
    m.Disk().faults.unreadable = {Copy2(7), Copy1(4)};
    EXPECT_EQ(m.Run(Words("TWINFIX")), 0);
    // Bad pairs are 1 to 3 plus 4 and 7, which each have one unreadable side. Copy 1 lacks all
    // five, four of them for content or reading and 7 for its pattern; copy 2 lacks only sector 7.
    const Examined e{fat.fat1Start, size, size - 5, 0, 5, "OK", "OK", size - 5, size - 1};
    EXPECT_EQ(m.pc.output, Report(e, Lines({"", "Sectors repaired:   3 "})));
    const Image after = ReadImage(path);
    EXPECT_EQ(ChangedSectors(before, after), damaged);
    EXPECT_EQ(after[Copy1(7)], Filled(PATTERN));
}

// A differing pair whose copy-2 sector is fdisk's filler keeps its copy-1 sector, intact
// or overwritten: the filler is never written, and the count and the progress line show
// only what was written.
TEST_F(TwinfixRun, FdiskFillerInCopy2IsNeverWrittenOverCopy1) {
    struct Case {
        int fatBits;
        uint32_t overwritten;  // copy-1 sectors 1 to this: the bad pairs
        uint32_t filled;       // the copy-2 sectors after them; every second one's twin overwritten too
        std::string tail;
    };
    // In the second row 121 pairs differ and 101 are written. That passes 80 percent (96.8) but
    // not 90 (108.9), so 90 is missing before the closing 100.
    const Case cases[] = {
        {16, 3, 2, Lines({"", "Sectors repaired:   3 "})},
        {32, 101, 20, Lines({"", "Percent done:  10  20  30  40  50  60  70  80  100 ", "Sectors repaired:   101 "})},
    };
    for (const Case& c : cases) {
        MakeImage(c.fatBits);
        ASSERT_GT(fat.fatSize, c.overwritten + c.filled);
        const std::set<uint64_t> damaged = Overwrite(c.overwritten);
        // Counts the copy-1 sectors that no longer look like a FAT: 101 plus the ten even ones
        // from 102 to 121 make 111 in the second row.
        int32_t copy1WithoutShape = static_cast<int32_t>(c.overwritten);
        for (uint32_t i = c.overwritten + 1; i <= c.overwritten + c.filled; ++i) {
            WriteSectorAt(path, Copy2(i), Filled(FDISK_FILL));
            // The comma keeps the count under the same `if` as the write.
            if (i % 2 == 0) WriteSectorAt(path, Copy1(i), Filled(PATTERN)), ++copy1WithoutShape;
        }
        const Image before = ReadImage(path);
        Machine m(path, FAT_DISK);
        EXPECT_EQ(m.Run(Words("TWINFIX")), 0) << c.overwritten;
        const int32_t bad = static_cast<int32_t>(c.overwritten), filled = static_cast<int32_t>(c.filled);
        // A pair with filler in copy 2 counts as filler even where its copy-1 sector was
        // overwritten too, so `bad` stays at the first group alone.
        const Examined e{fat.fat1Start, size, size - bad - filled, filled, bad, "OK", "OK",
                         size - copy1WithoutShape, size - filled};
        EXPECT_EQ(m.pc.output, Report(e, c.tail)) << c.overwritten;
        const Image after = ReadImage(path);
        EXPECT_EQ(ChangedSectors(before, after), damaged) << c.overwritten;
        for (uint64_t sector : damaged) EXPECT_EQ(after[sector], pristine[sector]);
    }
}

TEST_F(TwinfixRun, Refusals) {
    struct Case {
        const char* name;
        std::vector<uint32_t> filledCopy1, overwrittenCopy2;
        bool copy2StartUnreadable;
        Examined report;
        const char* message;
    };
    // Taken from the image made in SetUp; they hold for the rows because each row makes a 16-bit
    // image again.
    const int32_t s = size;
    const uint32_t f = fat.fat1Start;
    // Filler alone, with no bad pair, is refused with a message of its own. The other rows spoil
    // the start of copy 2, the source of every repair: NB when its signature is wrong, NR when it
    // cannot be read.
    const Case cases[] = {
        {"repairable pairs only", {4, 5}, {}, false, {f, s, s - 2, 2, 0, "OK", "OK", s - 2, s},
         "This Quorvan version cannot do this."},
        {"copy 2 without signature", {}, {0}, false, {f, s, s - 1, 0, 1, "OK", "NB", s, s - 1},
         "This Twinfix version cannot do this."},
        {"copy 2 start unreadable", {}, {}, true, {f, s, s - 1, 0, 1, "OK", "NR", s, s - 1},
         "This Twinfix version cannot do this."},
    };
    for (const Case& c : cases) {
        MakeImage(16);
        for (uint32_t i : c.filledCopy1) WriteSectorAt(path, Copy1(i), Filled(FDISK_FILL));
        for (uint32_t i : c.overwrittenCopy2) WriteSectorAt(path, Copy2(i), Filled(PATTERN));
        const Image before = ReadImage(path);
        Machine m(path, FAT_DISK);
        if (c.copy2StartUnreadable) m.Disk().faults.unreadable = {Copy2(0)};
        EXPECT_EQ(m.Run(Words("TWINFIX")), 1) << c.name;
        // The examination is still printed in full; the refusal follows it in place of the repair.
        EXPECT_EQ(m.pc.output, Report(c.report, Lines({c.message}))) << c.name;
        EXPECT_TRUE(m.pc.Dos().Locks().empty()) << c.name;
        // A refusal has to come before the lock and before the storage is opened for writing, not
        // merely before the first write.
        EXPECT_FALSE(m.Disk().storage.Writable()) << c.name;
        EXPECT_EQ(ReadImage(path), before) << c.name;
    }
}

}  // namespace
