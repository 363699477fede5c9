// Pairs of found folders vote for the cluster size and the data start: sector difference
// over cluster difference, then sector - (cluster - 2) x size; ".." ties a pair together.
#include <gtest/gtest.h>

#include <vector>

#include "host/filesystem/find/folder_survey.h"

namespace {

using host::FoundFolder;
using host::VoteFolderPairs;

std::vector<const FoundFolder*> Pointers(const std::vector<FoundFolder>& folders) {
    std::vector<const FoundFolder*> p;
    for (const FoundFolder& f : folders) p.push_back(&f);
    return p;
}

// Three folders of one file system (8 sectors a cluster, data from sector 1,000; B and C
// children of A) and a stale one of another file system: the three win, and the pairs tied
// by ".." are counted.
TEST(FolderVotes, ThePairsOfOneFileSystemOutvoteAStaleFolder) {
    const std::vector<FoundFolder> folders = {
        {1000 + 3 * 8, 5, 0, {}},    // A: cluster 5, a child of the root
        {1000 + 10 * 8, 12, 5, {}},  // B: cluster 12, in A
        {1000 + 40 * 8, 42, 5, {}},  // C: cluster 42, in A
        {1000 + 100, 30, 0, {}},     // stale: its sector fits no cluster of the others' geometry
    };
    const std::vector<host::FolderVote> votes = VoteFolderPairs(Pointers(folders), 128);
    ASSERT_FALSE(votes.empty());
    EXPECT_EQ(votes[0].sectorsPerCluster, 8u);
    EXPECT_EQ(votes[0].dataLba, 1000u);
    EXPECT_EQ(votes[0].pairs, 3u);
    EXPECT_EQ(votes[0].linked, 2u);  // A-B and A-C; B-C are siblings
    for (size_t i = 1; i < votes.size(); ++i) EXPECT_LT(votes[i].pairs, 3u);
}

// Differences that are no power of two, or more than the largest cluster, or that would put
// the data start before sector 0, give no vote.
TEST(FolderVotes, ImpossibleClusterSizesGiveNoVote) {
    const std::vector<FoundFolder> folders = {{100, 10, 0, {}}, {100 + 3 * 6, 16, 0, {}}, {100 + 256 * 2, 12, 0, {}},
                                              {5, 100, 0, {}}, {5 + 8, 101, 0, {}}};
    for (const host::FolderVote& v : VoteFolderPairs(Pointers(folders), 128)) {
        EXPECT_LE(v.sectorsPerCluster, 128u);
        EXPECT_EQ(v.sectorsPerCluster & (v.sectorsPerCluster - 1), 0u) << v.sectorsPerCluster;
        EXPECT_LE(v.dataLba, 100u) << "no data start lies past the folders that voted for it";
    }
}

// On FAT32 a ".." of 0 names the root at cluster 2: a child of the root is tied to it.
TEST(FolderVotes, OnFat32TheRootsChildrenAreTiedToIt) {
    const std::vector<FoundFolder> folders = {{2000, 2, 0, {}}, {2000 + 7 * 4, 9, 0, {}}};
    const std::vector<host::FolderVote> fat32 = VoteFolderPairs(Pointers(folders), 128, 2);
    ASSERT_EQ(fat32.size(), 1u);
    EXPECT_EQ(fat32[0].sectorsPerCluster, 4u);
    EXPECT_EQ(fat32[0].dataLba, 2000u);
    EXPECT_EQ(fat32[0].linked, 1u);
    // On FAT12/16 the root is no cluster: the same two are not tied.
    EXPECT_EQ(VoteFolderPairs(Pointers(folders), 128)[0].linked, 0u);
}

}  // namespace
