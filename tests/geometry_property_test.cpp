// The inference against the formatters' own boot sectors: every drawn disk is right or
// plainly refused with the true geometry among the candidates, never pinned down wrong.
// The cases the suite runs are seeds 1..TRIALS; tools/geometry-trial.sh runs thousands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fat_disks.h"
#include "geometry_trials.h"
#include "program_run.h"
#include "trial_pool.h"

namespace {

using geometry_trials::Verdict;

constexpr uint32_t TRIALS = 300;
constexpr unsigned JOBS = 3;

uint32_t Count(const geometry_trials::Tally& t, Verdict v) { return t.counts[static_cast<size_t>(v)]; }

TEST(GeometryProperty, EveryFormattedDiskIsRightOrRefusedWithTheTruthListed) {
    if (!fat_disks::HaveTools() || std::system("command -v mformat >/dev/null && command -v sfdisk >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or sfdisk missing: run tools/setup.sh";
    program_run::Folder folder;
    const geometry_trials::Tally tally = geometry_trials::RunTrials(1, TRIALS, JOBS, folder / "trials");
    for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
    EXPECT_EQ(Count(tally, Verdict::Wrong), 0u);
    EXPECT_EQ(Count(tally, Verdict::RefusedWithoutTruth), 0u);
    // Most are pinned down, and the formatters made nearly every disk drawn.
    EXPECT_GT(Count(tally, Verdict::Right), TRIALS * 2 / 3);
    EXPECT_LT(Count(tally, Verdict::NotMade), TRIALS / 20);
    std::printf("geometry trials 1..%u: right %u, refused with the truth listed %u, not made %u\n", TRIALS,
                Count(tally, Verdict::Right), Count(tally, Verdict::RefusedWithTruth), Count(tally, Verdict::NotMade));
}

}  // namespace

namespace {

using geometry_trials::Content;
using geometry_trials::Formatter;
using geometry_trials::Placement;
using geometry_trials::Trial;

Trial Listed(Formatter formatter, int bits, int clusterSectors, int rootEntries, Placement placement, uint64_t start,
             uint64_t sectors, uint64_t diskSectors, bool keepBackupFsInfo = false, Content content = Content::Nested) {
    Trial t;
    t.formatter = formatter;
    t.fatBits = bits;
    t.clusterSectors = clusterSectors;
    t.rootEntries = rootEntries;
    t.placement = placement;
    t.start = start;
    t.sectors = sectors;
    t.diskSectors = diskSectors;
    t.content = content;
    t.keepBackupFsInfo = keepBackupFsInfo;
    return t;
}

// The disks that were pinned down wrong, refused or placed wrong before the inference
// weighed the whole file system: each is pinned down right now.
TEST(GeometryProperty, TheDisksOnceInferredWrongAreRight) {
    if (!fat_disks::HaveTools() || std::system("command -v mformat >/dev/null && command -v sfdisk >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or sfdisk missing: run tools/setup.sh";
    const Trial cases[] = {
        Listed(Formatter::MkfsFat, 16, 32, 1024, Placement::Stick, 0, 131072, 131072),    // 64 MiB stick
        Listed(Formatter::MkfsFat, 16, 64, 512, Placement::Stick, 0, 262144, 262144),     // 128 MiB stick
        Listed(Formatter::MkfsFat, 16, 64, 512, Placement::Track63, 63, 409600, 409663),  // 200 MiB at sector 63
        Listed(Formatter::Mformat, 32, 1, 0, Placement::Stick, 0, 614400, 614400),        // 300 MiB
        Listed(Formatter::Mformat, 32, 8, 0, Placement::Stick, 0, 1228800, 1228800),      // 600 MiB
        Listed(Formatter::MkfsFat, 12, 8, 224, Placement::Stick, 0, 16384, 16384),        // 8 MiB FAT12
        Listed(Formatter::MkfsFat, 12, 16, 512, Placement::Mbr1MiB, 2048, 32768, 34816),  // 16 MiB FAT12 at 1 MiB
        Listed(Formatter::MkfsFat, 32, 8, 0, Placement::Mbr1MiB, 2048, 4192256, 4194304), // 2 GiB disk, to its end
        Listed(Formatter::MkfsFat, 32, 8, 0, Placement::Offset, 2048, 1048576, 1050624, true),  // the backup FSInfo alone
        Listed(Formatter::MkfsFat, 12, 4, 512, Placement::Mbr1MiB, 2048, 8192, 8192 + 2048 + 4096),  // 4 MiB at 1 MiB
    };
    program_run::Folder folder;
    for (const Trial& t : cases) {
        SCOPED_TRACE(geometry_trials::TrialText(t));
        const geometry_trials::Outcome outcome = geometry_trials::RunTrial(t, folder / "case");
        EXPECT_EQ(outcome.verdict, Verdict::Right) << geometry_trials::VerdictName(outcome.verdict) << "\n" << outcome.detail;
    }
}

// Disks the generator's DOS FORMAT and Windows layouts and its GPT layout showed pinned down
// wrong or refused without the truth, and a root too large for its zeroed end to be read.
TEST(GeometryProperty, TheLayoutsOfDosWindowsAndGptAreRight) {
    if (!fat_disks::HaveTools() || std::system("command -v mformat >/dev/null && command -v sfdisk >/dev/null") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or sfdisk missing: run tools/setup.sh";
    const Trial cases[] = {
        // A GPT's protective MBR entry spans the disk: it is not the partition's start.
        Listed(Formatter::Windows, 16, 4, 512, Placement::Gpt, 2048, 100000, 102081),
        Listed(Formatter::MkfsFat, 32, 1, 0, Placement::Gpt, 2048, 140000, 142081),
        Listed(Formatter::Mformat, 12, 4, 0, Placement::Gpt, 2048, 6000, 8081),
        // The published FAT size formula leaves a FAT a cluster short of the space it states.
        Listed(Formatter::Windows, 16, 2, 512, Placement::Stick, 0, 9797, 9797),
        Listed(Formatter::Windows, 16, 64, 512, Placement::Track63, 63, 3293586, 3293649),
        // 8,192 root entries: 512 sectors, more than the root's zeroed end is read for; the
        // folders' pairs give the data start.
        Listed(Formatter::MkfsFat, 16, 4, 8192, Placement::Stick, 0, 200000, 200000),
        // Empty: a FAT12 whose FAT is one sector larger than its clusters need, since one
        // sector less would leave a cluster more than it holds. Nothing else tells its root
        // size, so it is refused, the truth among the candidates.
        Listed(Formatter::Windows, 12, 4, 512, Placement::Track63, 63, 8234, 8297, false, Content::Empty),
    };
    program_run::Folder folder;
    for (const Trial& t : cases) {
        SCOPED_TRACE(geometry_trials::TrialText(t));
        const geometry_trials::Outcome outcome = geometry_trials::RunTrial(t, folder / "case");
        const bool empty = t.content == Content::Empty;  // nothing may tell the root's size
        EXPECT_TRUE(outcome.verdict == Verdict::Right || (empty && outcome.verdict == Verdict::RefusedWithTruth))
            << geometry_trials::VerdictName(outcome.verdict) << "\n" << outcome.detail;
    }
}

}  // namespace
