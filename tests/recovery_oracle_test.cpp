// The whole recovery against mtools' copy of every file, over the disks the formatters make,
// their boot sectors wiped and a damage done: a file called intact holds mtools' bytes, every
// file mtools saw comes out or is named with a state or a reason, a refused file system ends
// the run with 1. The suite runs seeds 1..CASES; tools/recovery-trial.sh runs thousands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "fat_disks.h"
#include "program_run.h"
#include "recovery_trials.h"

namespace {

using recovery_trials::Damage;
using recovery_trials::FileVerdict;

constexpr uint32_t CASES = 48;
constexpr unsigned JOBS = 3;
constexpr uint64_t MOST_SECTORS = uint64_t{1} << 19;  // 256 MiB: the program runs under the sanitizers here

bool HaveTools() {
    return fat_disks::HaveTools() &&
           std::system("command -v mformat >/dev/null && command -v sfdisk >/dev/null && command -v ddrescuelog >/dev/null") == 0;
}

uint64_t Sum(const std::map<std::string, recovery_trials::Counts>& byKind, FileVerdict v) {
    return std::accumulate(byKind.begin(), byKind.end(), uint64_t{0},
                           [&](uint64_t n, const auto& kind) { return n + kind.second[static_cast<size_t>(v)]; });
}

TEST(RecoveryOracle, IntactFilesHoldMtoolsBytesAndEveryFileIsAccountedFor) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mtools, sfdisk or ddrescuelog missing: run tools/setup.sh";
    program_run::Folder folder;
    const recovery_trials::Tally tally = recovery_trials::RunCases(1, CASES, JOBS, MOST_SECTORS, folder / "cases", QUORVAN_PROGRAM);
    for (const std::string& fault : tally.faults) ADD_FAILURE() << fault;
    EXPECT_GT(tally.made, CASES * 9 / 10);
    // The oracle has something to judge: most files of --deep come out intact and checked.
    const uint64_t right = Sum(tally.byKind[0], FileVerdict::IntactRight);
    EXPECT_EQ(Sum(tally.byKind[0], FileVerdict::IntactWrong) + Sum(tally.byKind[1], FileVerdict::IntactWrong), 0u);
    EXPECT_GT(right, 1000u);
    std::printf("recovery trials 1..%u:\n%s", CASES, recovery_trials::TallyText(tally).c_str());
}

recovery_trials::Case Listed(int bits, int clusterSectors, int rootEntries, uint64_t start, uint64_t sectors, Damage damage,
                             uint32_t seed, int reserved = 0, uint64_t diskSectors = 0) {
    recovery_trials::Case c;
    c.trial.seed = seed;  // draws the content and where the damage falls
    c.trial.fatBits = bits;
    c.trial.clusterSectors = clusterSectors;
    c.trial.rootEntries = rootEntries;
    c.trial.placement = geometry_trials::Placement::Offset;
    c.trial.start = start;
    c.trial.sectors = sectors;
    c.trial.reserved = reserved;
    c.trial.align = reserved == 0;
    c.trial.diskSectors = diskSectors != 0 ? diskSectors : start + sectors;
    c.damage = damage;
    return c;
}

struct Short {
    recovery_trials::Case c;
    bool whole;  // every file comes out; else refused rather than pinned down wrong
};

// Cases the trials once found short or wrong: with --deep, each comes out whole now, or is
// refused rather than pinned down wrong.
TEST(RecoveryOracle, TheCasesOnceFoundShortComeOutWholeOrAreRefused) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat, mtools, sfdisk or ddrescuelog missing: run tools/setup.sh";
    const Short cases[] = {
        // Two unreadable data sectors failed the read of the root folder's stretch: no root
        // evidence, refused as "no cluster size and root size fit".
        {Listed(16, 2, 224, 3483, 31628, Damage::UnreadableData, 7), true},
        // The first data sectors unreadable, read as zeros: the root folder's zeroed end
        // seemed to run on over them, and a root of 1,360 entries was pinned down, not 1,328.
        {Listed(12, 2, 1328, 4700, 1440, Damage::UnreadableData, 302, 11, 6140), false},
    };
    program_run::Folder folder;
    for (const Short& s : cases) {
        SCOPED_TRACE(recovery_trials::CaseText(s.c));
        const recovery_trials::CaseResult r = recovery_trials::RunCase(s.c, folder / "case", QUORVAN_PROGRAM);
        ASSERT_TRUE(r.made);
        for (const std::string& fault : r.deep.faults) ADD_FAILURE() << fault;
        const auto& files = r.deep.files;
        EXPECT_EQ(files[static_cast<size_t>(FileVerdict::NotFound)], 0u) << r.damage;
        if (!s.whole) continue;
        EXPECT_EQ(files[static_cast<size_t>(FileVerdict::Refused)], 0u) << r.damage;
        EXPECT_GT(files[static_cast<size_t>(FileVerdict::IntactRight)], 0u) << r.damage;
    }
}

}  // namespace
