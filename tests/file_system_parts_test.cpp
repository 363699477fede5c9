// The parts the inference and the recovery stand on, each on a small disk in memory: the
// chain walk, the folder check, the start of a file system without a boot sector, and the
// overlay the file-system reader sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/bytes/little_endian.h"
#include "host/filesystem/find/boot_sector_writer.h"
#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/folder_check.h"
#include "host/filesystem/find/gpt_table.h"
#include "host/filesystem/find/nested_fat_file.h"
#include "host/filesystem/find/start_inference.h"
#include "host/filesystem/recover/overlay_disk.h"

namespace {

using host::FatType;

// A disk of whole sectors in memory; sectors in `unreadable` fail every read that holds them.
class MemoryDisk : public host::DiskLayer {
public:
    explicit MemoryDisk(uint64_t sectors) : bytes(sectors * 512, 0) {}
    std::vector<uint8_t> bytes;
    std::set<uint64_t> unreadable;
    uint64_t SectorCount() const override { return bytes.size() / 512; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        if (lba + count > SectorCount()) return false;
        for (uint64_t s = lba; s < lba + count; ++s)
            if (unreadable.count(s) != 0) return false;
        std::copy_n(bytes.begin() + static_cast<long>(lba * 512), size_t{count} * 512, out);
        return true;
    }
    int Write(uint64_t, uint32_t, const uint8_t*) override { return EROFS; }
    uint8_t* Sector(uint64_t lba) { return bytes.data() + lba * 512; }
};

std::vector<uint8_t> Fat16(std::initializer_list<std::pair<uint32_t, uint32_t>> entries, size_t sectors = 1) {
    std::vector<uint8_t> fat(sectors * 512, 0);
    host::WriteFatEntry(fat.data(), fat.size(), FatType::Fat16, 0, 0xFFF8);
    host::WriteFatEntry(fat.data(), fat.size(), FatType::Fat16, 1, 0xFFFF);
    for (const auto& [index, value] : entries) host::WriteFatEntry(fat.data(), fat.size(), FatType::Fat16, index, value);
    return fat;
}

TEST(FollowChain, EndsAtAnEndMarkAndBreaksOnAnythingElse) {
    // 2 -> 3 -> end; 4 -> free; 5 -> bad; 6 -> out of range; 7 -> 8 -> 7 (a loop); 9 -> 10 -> 11 -> end.
    const std::vector<uint8_t> fat = Fat16({{2, 3}, {3, 0xFFFF}, {4, 0}, {5, 0xFFF7}, {6, 200}, {7, 8}, {8, 7},
                                            {9, 10}, {10, 11}, {11, 0xFFF8}});
    struct Case {
        const char* what;
        uint32_t first, limit;
        std::vector<uint32_t> clusters;
        bool ends;
    };
    const Case cases[] = {
        {"a chain to its end mark", 2, 100, {2, 3}, true},
        {"a link to a free cluster", 4, 100, {4}, false},
        {"the bad-cluster mark", 5, 100, {5}, false},
        {"a link beyond the clusters", 6, 100, {6}, false},
        {"a loop stops once it is as long as the clusters there are", 7, 100, {}, false},
        {"the limit stops a chain short of its end", 9, 2, {9, 10}, false},
        {"the first end mark of the range (FFF8h) ends it too", 9, 100, {9, 10, 11}, true},
        {"no chain from a reserved cluster", 1, 100, {}, false},
        {"no chain from beyond the clusters", 25, 100, {}, false},
    };
    for (const Case& c : cases) {
        const host::Chain chain = host::FollowChain(fat, FatType::Fat16, c.first, 20, c.limit);
        if (c.first == 7) {
            EXPECT_EQ(chain.clusters.size(), 20u) << c.what;
        } else {
            EXPECT_EQ(chain.clusters, c.clusters) << c.what;
        }
        EXPECT_EQ(chain.ends, c.ends) << c.what;
    }
}

// A FAT16 of one sector a cluster: boot sector, two one-sector FATs, a one-sector root
// folder (16 entries), 100 clusters.
struct SmallFat16 {
    host::FatGeometry g;
    MemoryDisk disk{104};
    std::vector<uint8_t> fat;
    int rootAt = 0;

    SmallFat16() {
        g.type = FatType::Fat16, g.start = 0, g.sectors = 104, g.reservedSectors = 1, g.fatCount = 2;
        g.fatSectors = 1, g.sectorsPerCluster = 1, g.rootEntries = 16;
    }
    void Put(uint8_t* folder, int& at, const char* name, uint8_t attributes, uint32_t first, uint32_t size) {
        uint8_t* e = folder + 32 * at++;
        std::memcpy(e, name, 11);
        e[11] = attributes;
        host::Put16(e + 26, first);
        host::Put32(e + 28, size);
    }
    void File(const char* name, uint32_t first, uint32_t size) { Put(disk.Sector(3), rootAt, name, 0x20, first, size); }
};

TEST(CheckFolders, CountsEndedBrokenCrossingAndOutsideChainsThroughEveryFolder) {
    SmallFat16 s;
    s.File("A       TXT", 2, 1000);  // 2 -> 3: two clusters, ends
    s.Put(s.disk.Sector(3), s.rootAt, "SUB        ", 0x10, 4, 0);
    s.File("C       TXT", 6, 1000);  // 6 -> 3: into A's clusters
    s.File("D       TXT", 500, 10);  // beyond the file system
    s.File("E       TXT", 7, 10);    // 7 -> free: broken
    int sub = 0;  // the subfolder at cluster 4 (sector 4 + 4 - 2 = sector 6)
    s.Put(s.disk.Sector(6), sub, ".          ", 0x10, 4, 0);
    s.Put(s.disk.Sector(6), sub, "..         ", 0x10, 0, 0);
    s.Put(s.disk.Sector(6), sub, "B       TXT", 0x20, 5, 10);
    s.fat = Fat16({{2, 3}, {3, 0xFFFF}, {4, 0xFFFF}, {5, 0xFFFF}, {6, 3}, {7, 0}});
    const host::FolderCheck check = host::CheckFolders(s.disk, s.g, s.fat);
    EXPECT_EQ(check.folders, 2u);
    EXPECT_EQ(check.files, 5u);       // A, C, D, E and SUB's B
    EXPECT_EQ(check.chainsEnded, 4u); // A, SUB, B and C (which ends through A's last cluster)
    EXPECT_EQ(check.chainsBroken, 1u);
    EXPECT_EQ(check.crossings, 1u);
    EXPECT_EQ(check.outside, 1u);
    EXPECT_EQ(check.malformed, 0u);
    EXPECT_EQ(check.firstClusters, (std::vector<uint32_t>{2, 4, 6, 7, 5}));
    EXPECT_FALSE(check.Consistent());  // two faults among seven entries
}

TEST(CheckFolders, ASubfolderWithoutItsDotIsMalformedAndAFolderSeenTwiceIsNoLoop) {
    SmallFat16 s;
    s.Put(s.disk.Sector(3), s.rootAt, "SUB        ", 0x10, 4, 0);
    s.Put(s.disk.Sector(3), s.rootAt, "AGAIN      ", 0x10, 4, 0);  // the same folder: a crossing, not walked again
    s.Put(s.disk.Sector(3), s.rootAt, "BAD?NAME   ", 0x20, 0, 0);
    s.fat = Fat16({{4, 0xFFFF}});  // cluster 4 holds zeros: no '.' there
    const host::FolderCheck check = host::CheckFolders(s.disk, s.g, s.fat);
    EXPECT_EQ(check.folders, 2u);
    EXPECT_EQ(check.crossings, 1u);
    EXPECT_EQ(check.malformed, 2u);  // the name, and the subfolder without '.'
}

// How many faults a geometry's folders may show and still agree with it: one in ten
// entries (at least one crossing or outside chain, two malformed entries).
TEST(CheckFolders, AGeometryAgreesWithItsFoldersUpToOneFaultInTen) {
    struct Case {
        uint32_t folders, files, crossings, outside, malformed;
        bool consistent;
    };
    const Case cases[] = {
        {1, 29, 3, 0, 0, true},  {1, 29, 4, 0, 0, false}, {1, 29, 2, 2, 0, false}, {1, 29, 0, 3, 0, true},
        {1, 29, 0, 0, 3, true},  {1, 29, 0, 0, 4, false}, {1, 4, 1, 0, 2, true},   {1, 4, 2, 0, 0, false},
        {1, 4, 0, 0, 3, false},
    };
    for (const Case& c : cases) {
        host::FolderCheck check;
        check.folders = c.folders, check.files = c.files, check.crossings = c.crossings;
        check.outside = c.outside, check.malformed = c.malformed;
        EXPECT_EQ(check.Consistent(), c.consistent) << c.folders << " folders, " << c.files << " files";
    }
}

void PutFsInfo(uint8_t* s) {
    host::Put32(s, 0x41615252);
    host::Put32(s + 0x1E4, 0x61417272);
    host::Put32(s + 0x1FC, 0xAA550000);
}

host::FatGeometry Fat32Layout() {
    host::FatGeometry g;
    g.type = FatType::Fat32, g.fatSectors = 16, g.sectorsPerCluster = 8, g.rootCluster = 2;
    return g;
}

// A FAT32 that starts at sector 100 (no boundary a partitioning tool uses) with 32 reserved
// sectors: its FSInfo sector at 101 says so, where the boundaries would name another start.
TEST(InferStart, FromTheFsInfoSectorWhereOneSurvivedElseTheLikeliestBoundary) {
    MemoryDisk disk(4096);
    PutFsInfo(disk.Sector(101));
    const host::StartChoice found = host::InferStart(disk, Fat32Layout(), 132, 0);
    EXPECT_EQ(found.start, 100u);
    // Sector 101 may be its own FSInfo (start 100) or the backup (start 94): 32 reserved sectors make 100 likelier.
    EXPECT_EQ(found.reason, host::StartReason::FsInfoEither);
    EXPECT_EQ(found.candidates, (std::vector<uint64_t>{100, 94}));

    // Without it, the boundaries decide (and sector 126, a track boundary, scores as well).
    MemoryDisk none(4096);
    const host::StartChoice guessed = host::InferStart(none, Fat32Layout(), 132, 0);
    EXPECT_NE(guessed.start, 100u);
    EXPECT_EQ(guessed.reason, host::StartReason::NothingSays);

    // An FSInfo sector below the previous file system's end is not this one's.
    const host::StartChoice below = host::InferStart(disk, Fat32Layout(), 132, 110);
    EXPECT_GE(below.start, 110u);

    // An FSInfo sector with a wrong trail signature is none.
    MemoryDisk wrong(4096);
    PutFsInfo(wrong.Sector(101));
    wrong.Sector(101)[0x1FC] = 1;
    EXPECT_NE(host::InferStart(wrong, Fat32Layout(), 132, 0).start, 100u);
}

TEST(InferStart, ABoundaryAPartitioningToolUsesAndTheReservedCountsFormattersMake) {
    MemoryDisk disk(8192);
    host::FatGeometry g;
    g.type = FatType::Fat16, g.fatSectors = 32, g.sectorsPerCluster = 4, g.rootEntries = 512;
    struct Case {
        uint64_t fat1, low, start;
        host::StartReason why;
        const char* what;
    };
    const Case cases[] = {
        {2049, 0, 2048, host::StartReason::NothingSays, "one reserved sector after 1 MiB"},
        {64, 0, 63, host::StartReason::NothingSays, "the DOS layout: a track boundary"},
        {1, 0, 0, host::StartReason::DiskFirstSector, "a stick without a table"},
        {1000, 990, 999, host::StartReason::NothingSays, "no boundary above the previous file system's end"},
    };
    for (const Case& c : cases) {
        const host::StartChoice choice = host::InferStart(disk, g, c.fat1, c.low);
        EXPECT_EQ(choice.start, c.start) << c.what;
        EXPECT_EQ(choice.reason, c.why) << c.what;
        EXPECT_EQ(choice.pinned, c.why != host::StartReason::NothingSays) << c.what;
        if (!choice.pinned) {
            EXPECT_EQ(choice.reserved, c.fat1 - c.start) << c.what;
        }
    }
}

// The start is pinned down only by what the disk holds; a boundary a tool would use is
// the likeliest start, offered with the others that fit, and never said to be pinned down.
TEST(InferStart, PinnedDownOnlyByWhatTheDiskHolds) {
    host::FatGeometry g;
    g.type = FatType::Fat16, g.fatSectors = 32, g.sectorsPerCluster = 4, g.rootEntries = 512;
    // A boot sector of mkfs.fat whose fields were wiped: its jump, name, code and signature left.
    const auto remnant = [](uint8_t* s) {
        const char head[] = "\xEB\x3C\x90mkfs.fat";
        std::memcpy(s, head, 11);
        s[0x3E] = 0x0E, s[510] = 0x55, s[511] = 0xAA;
    };
    struct Case {
        const char* what;
        std::function<void(MemoryDisk&)> lay;
        uint64_t fat1, low, start;
        bool pinned;
        std::vector<uint64_t> candidates;
        host::StartReason why;
    };
    const Case cases[] = {
        {"no evidence: the track boundary or the disk's start", [](MemoryDisk&) {}, 64, 0, 63, false, {63, 0}, host::StartReason::NothingSays},
        {"the disk's first sector, no room for another", [](MemoryDisk&) {}, 1, 0, 0, true, {}, host::StartReason::DiskFirstSector},
        {"a boot sector left without its fields", [&](MemoryDisk& d) { remnant(d.Sector(3000)); }, 3004, 0, 3000, true, {}, host::StartReason::Remnant},
        {"the jump without a name is an MBR's code", [](MemoryDisk& d) { d.Sector(3000)[0] = 0xEB, d.Sector(3000)[2] = 0x90,
                                                                           d.Sector(3000)[510] = 0x55, d.Sector(3000)[511] = 0xAA; },
         3004, 0, 2961, false, {2961, 3003}, host::StartReason::NothingSays},
        {"an older file system's boot sector, whole, is not this one's", [](MemoryDisk& d) {
             host::FatGeometry old;
             old.type = FatType::Fat16, old.start = 3000, old.sectors = 4000, old.fatSectors = 16,
             old.sectorsPerCluster = 8, old.rootEntries = 512;
             const host::SectorBytes boot = host::BuildBootSector(old, {}, nullptr);
             std::copy(boot.begin(), boot.end(), d.Sector(3000));
         }, 3004, 0, 2961, false, {2961, 3003}, host::StartReason::NothingSays},
        {"fdisk's filler over the head, blank reserved sectors after it",
         [](MemoryDisk& d) { std::fill_n(d.Sector(3000), 2 * 512, uint8_t{0xF6}); }, 3004, 0, 3000, true, {}, host::StartReason::Filler},
        {"a filler run from below the window says nothing",
         [](MemoryDisk& d) { std::fill_n(d.Sector(2990), 14 * 512, uint8_t{0xF6}); }, 3004, 2990, 3003, false, {3003}, host::StartReason::NothingSays},
        {"the backup GPT's entry, the MBR gone", [](MemoryDisk& d) {
             host::GptTable t = host::FreshGpt(d.SectorCount(), host::Guid{1});
             t.entries[0].type = host::BASIC_DATA_TYPE, t.entries[0].first = 3000, t.entries[0].last = 7000;
             for (const auto& [lba, bytes] : host::GptSectors(t, d.SectorCount()))
                 if (lba > 33) std::copy(bytes.begin(), bytes.end(), d.Sector(lba));
         }, 3004, 0, 3000, true, {}, host::StartReason::PartitionEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDisk disk(8192);
        c.lay(disk);
        const host::StartChoice choice = host::InferStart(disk, g, c.fat1, c.low);
        EXPECT_EQ(choice.start, c.start);
        EXPECT_EQ(choice.pinned, c.pinned);
        EXPECT_EQ(choice.candidates, c.candidates);
        EXPECT_EQ(choice.reason, c.why);
    }
}

// An MBR entry (type `type`, `start`, `sectors`) in slot `slot` of the table in `sector`.
void PutEntry(uint8_t* sector, int slot, uint8_t type, uint32_t start, uint32_t sectors) {
    uint8_t* e = sector + 446 + 16 * slot;
    e[4] = type;
    host::Put32(e + 8, start);
    host::Put32(e + 12, sectors);
    sector[510] = 0x55, sector[511] = 0xAA;
}

// A FAT16 in the logical drive of an EBR chain: the extended partition's entry starts
// before the FAT too, but holds no file system; the logical drive's entry gives the start.
TEST(InferStart, ALogicalDriveOfAnEbrChainAndNeverTheExtendedPartition) {
    MemoryDisk disk(8192);
    PutEntry(disk.Sector(0), 0, 0x05, 2048, 6144);    // extended partition at 1 MiB
    PutEntry(disk.Sector(2048), 0, 0x06, 2048, 4096);  // its logical drive, 1 MiB further on
    host::FatGeometry g;
    g.type = FatType::Fat16, g.fatSectors = 16, g.sectorsPerCluster = 4, g.rootEntries = 512;
    const std::optional<host::PartitionEntry> entry = host::PartitionHolding(disk, 4100, 16, 0);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->start, 4096u);
    EXPECT_EQ(entry->end, 8192u);
    const host::StartChoice choice = host::InferStart(disk, g, 4100, 0);
    EXPECT_EQ(choice.start, 4096u);
    EXPECT_EQ(choice.reason, host::StartReason::PartitionEntry);

    // Without its EBR the extended entry alone says nothing of where the file system starts.
    MemoryDisk noChain(8192);
    PutEntry(noChain.Sector(0), 0, 0x05, 2048, 6144);
    EXPECT_FALSE(host::PartitionHolding(noChain, 4100, 16, 0).has_value());
}

// A file read as a disk: its sectors in the order of its chain, whatever the clusters'
// order on the disk, up to its size; the disk's sectors that it holds map back to its own.
TEST(FileAsDisk, ReadsAFileThroughItsChainUpToItsSize) {
    MemoryDisk disk(64);
    for (uint64_t s = 0; s < 64; ++s) std::fill_n(disk.Sector(s), 512, static_cast<uint8_t>(s));
    host::FatGeometry g;
    g.type = FatType::Fat16, g.start = 0, g.reservedSectors = 1, g.fatSectors = 1, g.rootEntries = 16;
    g.sectorsPerCluster = 2, g.sectors = 64;  // cluster 2 at sector 4
    host::FileAsDisk file(disk, g, {5, 6, 3}, 5 * 512 - 100);  // five sectors: clusters 5, 6 and half of 3
    EXPECT_EQ(file.SectorCount(), 5u);
    std::vector<uint8_t> out(5 * 512);
    ASSERT_TRUE(file.Read(0, 5, out.data()));
    const uint8_t expected[] = {10, 11, 12, 13, 6};  // cluster 5 at sector 10, 6 at 12, 3 at 6
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i * 512], expected[i]) << i;
    EXPECT_FALSE(file.Read(4, 2, out.data())) << "past the file's size";
    EXPECT_EQ(file.FileSector(13), std::optional<uint64_t>(3));
    EXPECT_EQ(file.FileSector(6), std::optional<uint64_t>(4));
    EXPECT_EQ(file.FileSector(7), std::nullopt) << "the cluster's sector past the file's end";
    EXPECT_EQ(file.FileSector(8), std::nullopt) << "a cluster not in the chain";
    EXPECT_NE(file.Write(0, 1, out.data()), 0);
}

TEST(OverlayDisk, LaidSectorsOverTheDiskUnreadableOnesAsZerosCounted) {
    MemoryDisk disk(8);
    for (uint64_t s = 0; s < 8; ++s) std::fill_n(disk.Sector(s), 512, static_cast<uint8_t>(0x10 + s));
    disk.unreadable = {3};
    host::OverlayDisk overlay(disk);
    std::vector<uint8_t> laid(1024, 0xAB);
    overlay.Lay(5, laid.data(), laid.size());  // sectors 5 and 6
    EXPECT_EQ(overlay.ByteSize(), 8u * 512);

    std::vector<uint8_t> out(5 * 512 + 100);
    ASSERT_TRUE(overlay.ReadBytes(2 * 512 + 12, out.data(), out.size()));  // from inside sector 2 into sector 7
    const auto at = [&](uint64_t diskByte) { return out[diskByte - (2 * 512 + 12)]; };
    EXPECT_EQ(at(2 * 512 + 12), 0x12);
    EXPECT_EQ(at(3 * 512), 0x00);  // unreadable: zeros
    EXPECT_EQ(at(4 * 512 + 511), 0x14);
    EXPECT_EQ(at(5 * 512), 0xAB);
    EXPECT_EQ(at(6 * 512 + 511), 0xAB);
    EXPECT_EQ(at(7 * 512 + 111), 0x17);
    EXPECT_EQ(overlay.UnreadableSectors(), 1u);

    std::vector<uint8_t> whole(1024);
    ASSERT_TRUE(overlay.ReadBytes(6 * 512, whole.data(), whole.size()));  // whole sectors straight in
    EXPECT_EQ(whole[0], 0xAB);
    EXPECT_EQ(whole[512], 0x17);

    uint8_t byte = 0;
    EXPECT_TRUE(overlay.ReadBytes(8 * 512 - 1, &byte, 1));
    EXPECT_FALSE(overlay.ReadBytes(8 * 512 - 1, out.data(), 2));  // past the end
    EXPECT_FALSE(overlay.ReadBytes(9 * 512, &byte, 1));
}

}  // namespace
