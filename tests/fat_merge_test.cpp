// One FAT from two copies, entry by entry: which copy's entry is taken, and which
// differences are marked as disputed.
#include <gtest/gtest.h>

#include <set>

#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/fat_merge.h"
#include "host/filesystem/find/geometry_inference.h"

namespace {

using host::FatCopy;
using host::FatType;

constexpr uint32_t CLUSTERS = 1000;

// Two sectors of FAT16: media and end mark, then a chain 2 -> 3 -> 4 -> end and 5 -> end.
FatCopy Fat16Copy() {
    FatCopy copy{std::vector<uint8_t>(1024, 0), {true, true}};
    const uint32_t entries[] = {0xFFF8, 0xFFFF, 3, 4, 0xFFFF, 0xFFFF};
    for (uint32_t i = 0; i < 6; ++i) host::WriteFatEntry(copy.bytes.data(), copy.bytes.size(), FatType::Fat16, i, entries[i]);
    return copy;
}

uint32_t Entry(const std::vector<uint8_t>& fat, FatType type, uint32_t i) {
    return host::ReadFatEntry(fat.data(), fat.size(), type, i);
}

struct Case {
    const char* what;
    uint32_t index;       // the entry set differently
    uint32_t value1;      // in copy 1
    uint32_t value2;      // in copy 2
    bool copy1Unusable;   // copy 1's sector holding it is filler or unreadable
    uint32_t expected;
    bool disputed;
};

TEST(FatMerge, EachEntryFromTheCopyThatCanBeRight) {
    const Case cases[] = {
        {"equal entries as they are", 4, 0xFFFF, 0xFFFF, false, 0xFFFF, false},
        {"copy 1's sector unusable: copy 2's", 3, 4, 9, true, 9, false},
        {"copy 2's entry beyond the clusters: copy 1's", 3, 4, 5000, false, 4, false},
        {"copy 1's entry beyond the clusters: copy 2's", 3, 5000, 4, false, 4, false},
        {"copy 1's entry a reserved value: copy 2's", 3, 1, 4, false, 4, false},
        {"copy 1 links to a cluster free in it: copy 2's", 4, 7, 0xFFFF, false, 0xFFFF, false},
        {"both plausible and different: copy 1's, disputed", 3, 5, 4, false, 5, true},
        {"copy 1's entry free where a chain leads to it: copy 2's", 4, 0, 0xFFFF, false, 0xFFFF, false},
        {"a chain head free in copy 1, no folder naming it: copy 1's, disputed", 5, 0, 0xFFFF, false, 0, true},
        {"both implausible: copy 1's", 3, 5000, 6000, false, 5000, false},
    };
    for (const Case& c : cases) {
        FatCopy one = Fat16Copy(), two = Fat16Copy();
        host::WriteFatEntry(one.bytes.data(), one.bytes.size(), FatType::Fat16, c.index, c.value1);
        host::WriteFatEntry(two.bytes.data(), two.bytes.size(), FatType::Fat16, c.index, c.value2);
        if (c.copy1Unusable) one.usable[0] = false;
        const host::MergedFat merged = host::MergeFatCopies(one, two, FatType::Fat16, CLUSTERS);
        EXPECT_EQ(Entry(merged.bytes, FatType::Fat16, c.index), c.expected) << c.what;
        EXPECT_EQ(merged.disputedEntries, c.disputed ? std::vector<uint32_t>{c.index} : std::vector<uint32_t>{})
            << c.what;
        for (uint32_t i = 0; i < 6; ++i)
            if (i != c.index) {
                EXPECT_EQ(Entry(merged.bytes, FatType::Fat16, i), Entry(one.bytes, FatType::Fat16, i)) << c.what;
            }
    }
}

// A zeroed sector in copy 1 frees the head of a chain too: the folders' first clusters
// tell that free entry from a free cluster.
TEST(FatMerge, AChainHeadAFolderNamesIsNotFree) {
    FatCopy one = Fat16Copy(), two = Fat16Copy();
    host::WriteFatEntry(one.bytes.data(), one.bytes.size(), FatType::Fat16, 5, 0);
    const host::MergedFat merged = host::MergeFatCopies(one, two, FatType::Fat16, CLUSTERS, {2, 5});
    EXPECT_EQ(Entry(merged.bytes, FatType::Fat16, 5), 0xFFFFu);
    EXPECT_TRUE(merged.disputedEntries.empty());
}

// FAT12 entries share bytes, and entry 341 straddles sectors 0 and 1: with copy 1's sector 1
// fdisk's filler, its value there is half filler yet in range and linked to a cluster in
// use, so only the sector check tells; it and every later entry of that sector come from
// copy 2, the entries before from copy 1.
TEST(FatMerge, Fat12EntryAcrossASectorBoundaryFromTheCopyWhoseBothSectorsAreUsable) {
    constexpr uint32_t clusters = 4084;  // FAT12's most: twelve sectors
    FatCopy one{std::vector<uint8_t>(12 * 512, 0), std::vector<bool>(12, true)}, two = one;
    for (uint32_t i = 2; i < clusters + 2; ++i) {
        const uint32_t next = i + 1 < clusters + 2 ? i + 1 : 0xFFF;
        host::WriteFatEntry(one.bytes.data(), one.bytes.size(), FatType::Fat12, i, next);
        host::WriteFatEntry(two.bytes.data(), two.bytes.size(), FatType::Fat12, i, next);
    }
    std::fill(one.bytes.begin() + 512, one.bytes.begin() + 1024, uint8_t{0xF6});
    one.usable[1] = false;
    const uint32_t halfFiller = Entry(one.bytes, FatType::Fat12, 341);
    ASSERT_TRUE(halfFiller >= 2 && halfFiller < clusters + 2 && halfFiller != 342);  // a plausible value
    const host::MergedFat merged = host::MergeFatCopies(one, two, FatType::Fat12, clusters);
    for (uint32_t i = 2; i < clusters + 1; ++i) EXPECT_EQ(Entry(merged.bytes, FatType::Fat12, i), i + 1) << i;
    EXPECT_TRUE(merged.disputedEntries.empty());
}

// Entry 1 is an end mark whose flag bits (FAT16's and FAT32's clean-shutdown and no-error
// bits) a system may clear. Where copy 1 holds it so and copy 2 the whole mark, both are
// plausible, as the inference judges copy 1's first entries: copy 1's is kept, disputed.
TEST(FatMerge, Entry1WithItsFlagBitsClearedIsAnEndMarkAsTheInferenceJudgesIt) {
    struct FlagCase {
        FatType type;
        uint32_t media, cleared, whole;
    };
    const FlagCase cases[] = {
        {FatType::Fat16, 0xFFF8, 0x3FFF, 0xFFFF},
        {FatType::Fat32, 0x0FFFFFF8, 0x03FFFFFF, 0x0FFFFFFF},
    };
    for (const FlagCase& c : cases) {
        FatCopy one{std::vector<uint8_t>(16 * 512, 0), std::vector<bool>(16, true)};
        host::WriteFatEntry(one.bytes.data(), one.bytes.size(), c.type, 0, c.media);
        FatCopy two = one;
        host::WriteFatEntry(one.bytes.data(), one.bytes.size(), c.type, 1, c.cleared);
        host::WriteFatEntry(two.bytes.data(), two.bytes.size(), c.type, 1, c.whole);
        const std::vector<FatType> types = host::TypesOfFirstEntries(one.bytes);
        ASSERT_NE(std::find(types.begin(), types.end(), c.type), types.end()) << c.cleared;
        const host::MergedFat merged = host::MergeFatCopies(one, two, c.type, CLUSTERS);
        EXPECT_EQ(Entry(merged.bytes, c.type, 1), c.cleared);
        EXPECT_EQ(merged.disputedEntries, std::vector<uint32_t>{1});
    }
}

class SectorDisk : public host::DiskLayer {
public:
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8 * 512, 0x11);
    std::set<uint64_t> unreadable;
    uint64_t SectorCount() const override { return 8; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        for (uint64_t s = lba; s < lba + count; ++s)
            if (unreadable.count(s) != 0 || s >= 8) return false;
        std::copy_n(bytes.begin() + static_cast<long>(lba * 512), count * 512, out);
        return true;
    }
    int Write(uint64_t, uint32_t, const uint8_t*) override { return EROFS; }
};

TEST(FatMerge, ACopyReadMarksUnreadableAndFillerSectorsUnusable) {
    SectorDisk disk;
    disk.unreadable = {3};
    std::fill_n(disk.bytes.begin() + 5 * 512, 512, uint8_t{0xF6});
    disk.bytes[5 * 512 + 100] = 0xF7;  // not filler throughout: usable
    std::fill_n(disk.bytes.begin() + 6 * 512, 512, uint8_t{0xF6});
    const FatCopy copy = host::ReadFatCopy(disk, 2, 5);
    EXPECT_EQ(copy.usable, (std::vector<bool>{true, false, true, true, false}));
    EXPECT_EQ(copy.bytes[512], 0);  // the unreadable sector reads as zero
    EXPECT_EQ(copy.bytes[0], 0x11);
}

}  // namespace
