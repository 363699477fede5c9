// The repair pass judges each pair afresh: a disk that changed after the examination
// (a sector now unreadable, a pair now equal) is not written where the pass cannot tell
// what belongs there. The repairs are entered directly, on the state an examination
// without bad pairs (REPAIR) or with them (TWINFIX) leaves.
#include <gtest/gtest.h>

#include "disk_fixture.h"
#include "fatsearch/fat_state.h"
#include "repair/examination_state.h"
#include "repair/repair_modes.h"

namespace {

using namespace testdisk;

constexpr Geometry DISK{2, 2, 8};  // copy 1 in sectors 1 to 4, copy 2 in 5 to 8

TEST(RepairPass, WritesOnlyPairsItCanJudgeNow) {
    struct Case {
        const char* word;
        int32_t badCount;
        Sector written;  // what sector 4 holds afterwards
    };
    const Case cases[] = {{"REPAIR", 0, Filled(0x22)}, {"TWINFIX", 3, Filled(0x22)}};
    for (const Case& c : cases) {
        const testing_support::TempImage image(DISK.Total());
        const std::string& path = image.Path();
        WriteSectorAt(path, 1, Filled(FDISK_FILL));  // its twin 5 has become unreadable
        WriteSectorAt(path, 6, Filled(FDISK_FILL));  // its twin 2 has become unreadable
        WriteSectorAt(path, 3, Filled(FDISK_FILL));  // equal to its twin now
        WriteSectorAt(path, 7, Filled(FDISK_FILL));
        WriteSectorAt(path, 4, Filled(c.word[0] == 'R' ? FDISK_FILL : 0x11));  // the one pair to write
        WriteSectorAt(path, 8, Filled(0x22));
        const Image before = ReadImage(path);

        Machine m(path, DISK);
        m.Disk().faults.unreadable = {2, 5};
        DriveParams params;
        params.driveCode = 128;
        params.cylinders = 2, params.heads = 2, params.sectorsPerTrack = 8;
        const int code = m.Call([&] {
            ResetFatRunState();
            ResetExaminationState();
            fatRun.fat1Start = 1, fatRun.fatSize = 4, fatRun.fat2Start = 5;
            fatRun.badCount = c.badCount;
            examination.notGoodCount = 4;
            examination.fat2SignatureOk = true;
            c.word[0] == 'R' ? RepairFatPair(params) : CopyFat2OverFat1(params);
        });
        EXPECT_EQ(code, 0) << c.word;
        EXPECT_EQ(m.pc.output, Lines({"", "Sectors repaired:   1 "})) << c.word;
        const Image after = ReadImage(path);
        EXPECT_EQ(ChangedSectors(before, after), std::set<uint64_t>{4}) << c.word;
        EXPECT_EQ(after[4], c.written) << c.word;
    }
}

}  // namespace
