// The words of the inference's findings: each fact, start and refusal it gives as a value,
// in the line standard error, the JSON, the map and the rebuild notes print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/notices/finding_line.h"
#include "host/cli/notices/finding_words.h"

namespace {

using host::FatType;

// Sets just the three fields that the expected texts show. A rootEntries of 0 stands for FAT32,
// whose root folder is a cluster chain, and the words then leave out "with N root entries".
host::FatGeometry Candidate(FatType type, uint32_t clusterSectors, uint32_t rootEntries) {
    host::FatGeometry g;
    g.type = type, g.sectorsPerCluster = clusterSectors, g.rootEntries = rootEntries;
    return g;
}

// The seven counts all differ, so two of them swapped in the wording would show up as a mismatch.
// 1,200 and 1,190 are also large enough to need a comma.
host::FolderCounts Counts() {
    host::FolderCounts c;
    c.folders = 3, c.files = 1200, c.chainsEnded = 1190, c.chainsBroken = 2, c.crossings = 4, c.outside = 5, c.malformed = 6;
    return c;
}

// Besides the wording itself, the table fixes the shared rules: thousands are grouped, a count of
// one takes the singular noun and verb, and a list is joined by commas with "and" before its last
// item.
TEST(FindingWords, EachFactAGeometryRestsOnInOneLine) {
    struct Case {
        // Facts of different types go into this one field, a StartChoice among them, so one loop
        // can put them all through EvidenceText.
        host::EvidenceFact fact;
        const char* text;
    };
    // An empty list of deciding facts is a case of its own: nothing had to be weighed, and the
    // text says it was the only geometry possible. Otherwise the reasons follow the order of the
    // list, as in the case with four of them. In an extent, the last number is printed for a
    // partition's end or the next boundary, but not when the FAT's capacity sets the size, so 0 is
    // passed there.
    const Case cases[] = {
        {host::BootSectorFact{2048, false}, "the boot sector at sector 2,048 states this FAT"},
        {host::BootSectorFact{2054, true}, "the backup boot sector at sector 2,054 states this FAT"},
        {host::FirstEntriesFact{FatType::Fat12, 12}, "FAT12: the FAT's first entries and its 12 sectors"},
        {host::DecidedFact{{}, Candidate(FatType::Fat16, 1, 512)},
         "decided by the only geometry the FAT's size and the bound allow (FAT16, 1 sector a cluster with 512 root entries)"},
        {host::DecidedFact{{host::DecidingFact::Chains}, Candidate(FatType::Fat32, 8, 0)},
         "decided by the files' chains against their sizes (FAT32, 8 sectors a cluster)"},
        {host::DecidedFact{{host::DecidingFact::Settled, host::DecidingFact::FatNoLarger}, Candidate(FatType::Fat12, 2, 224)},
         "decided by --geometry and the FAT no larger than its clusters need (FAT12, 2 sectors a cluster with 224 root entries)"},
        {host::DecidedFact{{host::DecidingFact::Folders, host::DecidingFact::LinkedPairs, host::DecidingFact::ZeroedRoot,
                            host::DecidingFact::FatSizeToBound},
                           Candidate(FatType::Fat16, 4, 1024)},
         "decided by the folders found by their '.' and '..' entries, the pairs of folders one of whose '..' names the "
         "other, the zeroed root folder ending where cluster 2 begins and the FAT's size against the clusters up to the "
         "bound (FAT16, 4 sectors a cluster with 1,024 root entries)"},
        {host::FolderPlacesFact{7, 8, 5, 3, 1198, 1200},
         "7 of 8 folders found by their '.' lie where it puts them (5 pairs of them vote for its cluster size and data "
         "start, 3 tied by '..'); 1,198 of 1,200 files' chains fit their sizes"},
        // One of a kind is said in the singular.
        {host::FolderPlacesFact{1, 1, 1, 0, 1, 1},
         "1 of 1 folders found by their '.' lie where it puts them (1 pair of them votes for its cluster size and data "
         "start, 0 tied by '..'); 1 of 1 files' chains fit their sizes"},
        {host::FolderWalkFact{host::FolderCounts{1, 1, 1, 0, 0, 0, 1}, false},
         "checked 1 folder and 1 file: 1 chain ends, 0 broken, 0 cross another, 0 point outside, 1 malformed entry"},
        {host::RootFact{FatType::Fat32, 0, 0, 0}, "root folder at cluster 2, where the data area begins"},
        {host::RootFact{FatType::Fat16, 512, 1000, 31},
         "512 root entries: 1,000 entries in use, zero up to sector 31 of the folder"},
        {host::ExtentFact{409185, 102272, host::ExtentEnd::FatHolds, 0},
         "409,185 sectors: 102,272 clusters, as many as the FAT holds"},
        {host::ExtentFact{4096, 1000, host::ExtentEnd::PartitionEnd, 6144},
         "4,096 sectors: 1,000 clusters, to the end of its partition table entry, sector 6,144"},
        {host::ExtentFact{4096, 1000, host::ExtentEnd::NextOrDiskEnd, 1048576},
         "4,096 sectors: 1,000 clusters, to sector 1,048,576 (the next file system or the disk's end)"},
        {host::FolderWalkFact{Counts(), false},
         "checked 3 folders and 1,200 files: 1,190 chains end, 2 broken, 4 cross another, 5 point outside, 6 malformed "
         "entries"},
        {host::FolderWalkFact{Counts(), true},
         "with the merged FAT, checked 3 folders and 1,200 files: 1,190 chains end, 2 broken, 4 cross another, 5 point "
         "outside, 6 malformed entries"},
        {host::NextFileSystemFact{1050624}, "ends before the next file system, at sector 1,050,624"},
        {host::StartChoice{63, true, {}, host::StartReason::PartitionEntry, 0, 0},
         "starts at sector 63: the partition table's entry for it says so"},
    };
    // Non-fatal, so one wrong wording does not hide the cases after it.
    for (const Case& c : cases) EXPECT_EQ(host::EvidenceText(c.fact), c.text);
}

// Fills StartChoice by position, so the arguments have to keep the order of its fields.
// `candidates` is taken by value and moved in.
host::StartChoice Start(uint64_t start, bool pinned, std::vector<uint64_t> candidates, host::StartReason reason,
                        uint64_t fsInfoLba, uint64_t reserved) {
    return {start, pinned, std::move(candidates), reason, fsInfoLba, reserved};
}

// Covers both forms of the sentence. A settled start gives its reason and nothing more; an open
// one adds the boundary it lies on, its reserved sectors, why it is open, and the other places it
// may be.
TEST(FindingWords, WhereAFileSystemStartsAndWhatSaysSo) {
    using host::StartReason;
    // Shared by the remnant cases so that their wording cannot drift apart. It is a plain C
    // string, which is why the cases wrap it in std::string before joining it to literals.
    const char* REMNANT = "what is left of its boot sector (its jump, its formatter's name and its signature)";
    struct Case {
        host::StartChoice start;
        // Owns its text, unlike the table in the test before, because some cases build theirs by
        // concatenation and a pointer into that temporary would dangle.
        std::string text;
    };
    // The pairs of starts follow FAT32's layout. An FSInfo sector at 101 is 1 after its own boot
    // sector, giving 100, or 7 after it when it belongs to the backup, giving 94. A remnant at
    // 6,000 is either the boot sector itself or the backup 6 sectors on, giving 5,994. Sector 0 is
    // called the disk's first sector although it is also a multiple of 2,048, so that name has to
    // win over the 1 MiB one. A lone candidate drops the "it may start at" clause.
    const Case cases[] = {
        {Start(5000, true, {}, StartReason::Settled, 0, 0), "starts at sector 5,000: as --geometry settles"},
        {Start(0, true, {}, StartReason::DiskFirstSector, 0, 0), "starts at sector 0: the disk's first sector, the only one before its FAT"},
        {Start(1200, true, {}, StartReason::OnlySectorBetween, 0, 0),
         "starts at sector 1,200: the only sector between the file system before it and its FAT"},
        {Start(100, true, {}, StartReason::FsInfoAndBackup, 0, 0), "starts at sector 100: its FSInfo sector and the backup follow there"},
        {Start(100, true, {}, StartReason::FsInfoOwn, 101, 0),
         "starts at sector 100: an FSInfo sector at sector 101 (its own: the other place lies outside)"},
        {Start(94, true, {}, StartReason::FsInfoBackup, 101, 0),
         "starts at sector 94: an FSInfo sector at sector 101 (the backup: the other place lies outside)"},
        {Start(3000, true, {}, StartReason::Remnant, 0, 0), "starts at sector 3,000: " + std::string(REMNANT) + " lies there"},
        {Start(3000, true, {}, StartReason::RemnantAndBackup, 0, 0),
         "starts at sector 3,000: " + std::string(REMNANT) + " lies there, and its backup 6 sectors on"},
        {Start(3000, true, {}, StartReason::RemnantNoRoomForBackup, 0, 0),
         "starts at sector 3,000: " + std::string(REMNANT) + " lies there, with no room for it to be the backup"},
        {Start(3000, true, {}, StartReason::Filler, 0, 0), "starts at sector 3,000: the run of fdisk's filler (F6h) over its head begins there"},
        // Not pinned down: the boundary it lies on, its reserved sectors, and every start that fits.
        {Start(2048, false, {2048, 63, 0}, StartReason::NothingSays, 0, 32),
         "starts at sector 2,048 (a 1 MiB boundary, 32 reserved sectors), not pinned down: no boot sector, partition "
         "table entry or FSInfo sector says where; it may start at sector 2,048, 63 or 0"},
        {Start(63, false, {63, 0}, StartReason::NothingSays, 0, 64),
         "starts at sector 63 (a track boundary, 64 reserved sectors), not pinned down: no boot sector, partition table "
         "entry or FSInfo sector says where; it may start at sector 63 or 0"},
        {Start(1, false, {1, 0}, StartReason::NothingSays, 0, 1),
         "starts at sector 1 (the sector before the FAT, 1 reserved sector), not pinned down: no boot sector, partition "
         "table entry or FSInfo sector says where; it may start at sector 1 or 0"},
        {Start(0, false, {0}, StartReason::NothingSays, 0, 16),
         "starts at sector 0 (the disk's first sector, 16 reserved sectors), not pinned down: no boot sector, partition "
         "table entry or FSInfo sector says where"},
        {Start(100, false, {100, 94}, StartReason::FsInfoEither, 0, 32),
         "starts at sector 100 (the sector before the FAT, 32 reserved sectors), not pinned down: an FSInfo sector may "
         "be its own or the backup; it may start at sector 100 or 94"},
        {Start(6000, false, {6000, 5994}, StartReason::RemnantEither, 0, 32),
         "starts at sector 6,000 (the sector before the FAT, 32 reserved sectors), not pinned down: " + std::string(REMNANT) +
             " may be its own or the backup; it may start at sector 6,000 or 5,994"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::StartText(c.start), c.text);
}

// Cluster sizes double from 1, so each candidate reads differently and their order can be checked.
// Keep `count` at 8 or below: the eighth has 128 sectors a cluster, the largest power of two that
// fits the boot sector's one-byte field.
std::vector<host::FatGeometry> Fat16Candidates(size_t count) {
    std::vector<host::FatGeometry> candidates;
    for (size_t i = 0; i < count; ++i) candidates.push_back(Candidate(FatType::Fat16, 1u << i, 512));
    return candidates;
}

// Checks the two forms of a refusal side by side: the head, which is the bare reason, and the
// text, which adds the walk's counts and the candidates where there are some.
TEST(FindingWords, WhyAGeometryIsRefusedWithTheFirstOfItsCandidates) {
    using host::RefusalKind;
    // Six candidates are the most that get listed. With 6 the text ends here, with 7 it goes on ";
    // and 1 more", and with 8 "; and 2 more".
    const std::string six = "FAT16, 1 sector a cluster with 512 root entries; FAT16, 2 sectors a cluster with 512 root "
                            "entries; FAT16, 4 sectors a cluster with 512 root entries; FAT16, 8 sectors a cluster with "
                            "512 root entries; FAT16, 16 sectors a cluster with 512 root entries; FAT16, 32 sectors a "
                            "cluster with 512 root entries";
    // Counts() in words, the same sentence a FolderWalkFact gives without the merged FAT.
    const std::string walk = "checked 3 folders and 1,200 files: 1,190 chains end, 2 broken, 4 cross another, 5 point "
                             "outside, 6 malformed entries";
    struct Case {
        // Filled by position: after the kind come the number that disagree, the number they are
        // out of, the sector that bounds the space, and the walk's counts. A kind prints just the
        // ones its sentence needs, so the rest are left at 0.
        host::GeometryRefusal refusal;
        // Passed to RefusalText separately, since the refusal does not hold them; RefusalHead
        // never sees them.
        std::vector<host::FatGeometry> candidates;
        std::string head, text;
    };
    // The None case carries a candidate on purpose: without a refusal both texts must be empty,
    // whatever the list holds. When a walk's counts and candidates are both present, the order is
    // reason, counts, candidates, with a colon before each addition. Without candidates the text
    // ends at the reason or the counts, with no colon left hanging.
    const Case cases[] = {
        {{RefusalKind::None, 0, 0, 0, {}}, Fat16Candidates(1), "", ""},
        {{RefusalKind::NoFirstEntries, 0, 0, 0, {}}, {}, "its first entries hold no media byte and end-of-chain mark",
         "its first entries hold no media byte and end-of-chain mark"},
        {{RefusalKind::SettledDoesNotFit, 0, 0, 12345700, {}}, {},
         "the geometry --geometry settles does not fit the FAT's size and the space up to sector 12,345,700",
         "the geometry --geometry settles does not fit the FAT's size and the space up to sector 12,345,700"},
        {{RefusalKind::NothingFits, 0, 0, 1000, {}}, {},
         "no cluster size and root size fit the FAT's size and the space up to sector 1,000",
         "no cluster size and root size fit the FAT's size and the space up to sector 1,000"},
        {{RefusalKind::SeveralFit, 0, 0, 0, {}}, {Candidate(FatType::Fat32, 1, 0), Candidate(FatType::Fat32, 2, 0)},
         "several geometries fit the FAT and the folders equally",
         "several geometries fit the FAT and the folders equally: FAT32, 1 sector a cluster; FAT32, 2 sectors a cluster"},
        {{RefusalKind::SeveralFit, 0, 0, 0, {}}, Fat16Candidates(6), "several geometries fit the FAT and the folders equally",
         "several geometries fit the FAT and the folders equally: " + six},
        {{RefusalKind::SeveralFit, 0, 0, 0, {}}, Fat16Candidates(7), "several geometries fit the FAT and the folders equally",
         "several geometries fit the FAT and the folders equally: " + six + "; and 1 more"},
        {{RefusalKind::ChainsDisagree, 40, 1200, 0, {}}, Fat16Candidates(8),
         "40 of 1,200 files' chains disagree with their sizes under the best geometry",
         "40 of 1,200 files' chains disagree with their sizes under the best geometry: " + six + "; and 2 more"},
        {{RefusalKind::FoldersElsewhere, 1500, 0, 0, {}}, Fat16Candidates(1),
         "1,500 of the folders found lie where the best geometry puts none",
         "1,500 of the folders found lie where the best geometry puts none: FAT16, 1 sector a cluster with 512 root entries"},
        // The walk's counts belong to the reason, before its candidates.
        {{RefusalKind::FoldersDisagree, 0, 0, 0, Counts()}, Fat16Candidates(2), "the folders do not agree with the best geometry",
         "the folders do not agree with the best geometry: " + walk +
             ": FAT16, 1 sector a cluster with 512 root entries; FAT16, 2 sectors a cluster with 512 root entries"},
        {{RefusalKind::FoldersDisagree, 0, 0, 0, Counts()}, {}, "the folders do not agree with the best geometry",
         "the folders do not agree with the best geometry: " + walk},
    };
    for (const Case& c : cases) {
        // Two checks share each case, so the trace names the one that failed by its full text.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(host::RefusalHead(c.refusal), c.head);
        EXPECT_EQ(host::RefusalText(c.refusal, c.candidates), c.text);
    }
}

// The line of a FAT whose file system is not pinned down, whole and cut after the first
// clause of its reason (as the map lists it), with the hint that fits its candidates.
TEST(FindingWords, TheLineOfAFileSystemNotPinnedDownAndItsFirstClause) {
    // The sector is grouped here because it is prose. The hint at the end of the line writes the
    // same number as 2000000, the form --geometry takes.
    const std::string at = "FAT at sector 2,000,000: its file system cannot be pinned down: ";
    struct Case {
        host::GeometryRefusal refusal;
        std::vector<host::FatGeometry> candidates;
        std::string head, rest;
    };
    // The hint depends on the candidates. FAT16 ones need a root size and get "root=M", while the
    // FAT32 one has no fixed root folder and is offered the cluster size alone. With no candidates
    // there is nothing to choose between, so the hint is left out and the rest is empty.
    const Case cases[] = {
        {{host::RefusalKind::SeveralFit, 0, 0, 0, {}}, Fat16Candidates(2),
         at + "several geometries fit the FAT and the folders equally",
         "FAT16, 1 sector a cluster with 512 root entries; FAT16, 2 sectors a cluster with 512 root entries; settle it "
         "with --geometry 2000000:cluster=N,root=M[,start=S]"},
        {{host::RefusalKind::SeveralFit, 0, 0, 0, {}}, {Candidate(FatType::Fat32, 8, 0)},
         at + "several geometries fit the FAT and the folders equally",
         "FAT32, 8 sectors a cluster; settle it with --geometry 2000000:cluster=N[,start=S]"},
        {{host::RefusalKind::NothingFits, 0, 0, 2100000, {}}, {},
         at + "no cluster size and root size fit the FAT's size and the space up to sector 2,100,000", ""},
    };
    for (const Case& c : cases) {
        // Only the FAT's sector, the refusal and the candidates are set; the other fields keep
        // their defaults.
        host::FileSystemFinding f;
        f.fat1Lba = 2000000;
        f.refusal = c.refusal;
        f.candidates = c.candidates;
        // The line comes back in two pieces, so a caller can print the first clause by itself
        // without searching for a colon, which the clause already contains twice.
        const auto [head, rest] = host::NotPinnedLine(f);
        EXPECT_EQ(head, c.head);
        EXPECT_EQ(rest, c.rest);
        // The full line must be the two pieces joined by ": ", and just the head when the rest is
        // empty, so the short and long forms cannot disagree.
        EXPECT_EQ(host::FindingLine(f), c.rest.empty() ? c.head : c.head + ": " + c.rest);
    }
}

}  // namespace
