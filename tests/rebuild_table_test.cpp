// The partition tables a rebuild writes, by rule: the MBR type for each FAT by its size
// and position, the CHS fields, and a GPT for a file system an MBR cannot reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "host/filesystem/find/gpt_table.h"
#include "host/filesystem/find/mbr_table.h"
#include "host/cli/rebuild/rebuild_words.h"
#include "host/filesystem/rebuild/file_system_bounds.h"
#include "host/filesystem/rebuild/rebuild_apply.h"
#include "host/filesystem/rebuild/rebuild_plan.h"

namespace {

using host::FatGeometry;
using host::FatType;
using host::SectorBytes;

// A disk of any size whose sectors read as zero until written.
class SparseDisk : public host::DiskLayer {
public:
    // Only the size is kept and no sectors are set aside, so a disk of more than 2^32 sectors
    // costs no memory.
    explicit SparseDisk(uint64_t sectors) : sectors_(sectors) {}
    uint64_t SectorCount() const override { return sectors_; }
    // A read that would run past the end fails as a whole, before a byte is copied. Sectors are
    // looked up with find(), not with [], so reading does not add entries to the map.
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        if (lba + count > sectors_) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const auto at = written_.find(lba + i);
            const SectorBytes s = at == written_.end() ? SectorBytes{} : at->second;
            std::copy(s.begin(), s.end(), out + size_t{i} * 512);
        }
        return true;
    }
    // The subscript creates a missing sector as zeroes, which the 512 bytes then overwrite. The 0
    // returned is what the tests below check for as success.
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override {
        for (uint32_t i = 0; i < count; ++i) std::copy_n(in + size_t{i} * 512, 512, written_[lba + i].begin());
        return 0;
    }

private:
    uint64_t sectors_;
    std::map<uint64_t, SectorBytes> written_;
};

// Sets just what the choice of a partition type looks at: kind, place and size. Tests that plan a
// rebuild fill in the FAT's size, the cluster size and the root directory themselves.
FatGeometry Fat(FatType type, uint64_t start, uint64_t sectors) {
    FatGeometry g;
    g.type = type;
    g.start = start;
    g.sectors = sectors;
    return g;
}

// Cases come in pairs on either side of a limit. FAT16 changes from 0x04 to 0x06 at 65,536
// sectors. 1,000,000 + 32,192 = 1,032,192 just fits CHS, and one sector more turns the type into
// 0x0E, however small the file system. FAT32 goes from 0x0B to 0x0C at the same end, 63 +
// 1,032,129, while FAT12 stays 0x01 even beyond it.
TEST(MbrTable, TheTypeFitsTheFatItsSizeAndWhetherChsReachesIt) {
    const host::ChsGeometry chs{16, 63};  // CHS reaches 1,032,192 sectors
    struct Case {
        FatGeometry g;
        uint8_t type;
    };
    const Case cases[] = {
        {Fat(FatType::Fat12, 63, 8001), 0x01},
        {Fat(FatType::Fat12, 2'000'000, 8001), 0x01},
        {Fat(FatType::Fat16, 63, 65535), 0x04},
        {Fat(FatType::Fat16, 63, 65536), 0x06},
        {Fat(FatType::Fat16, 1'000'000, 32192), 0x04},  // ends on the last sector CHS reaches
        {Fat(FatType::Fat16, 966'656, 65536), 0x06},
        {Fat(FatType::Fat16, 966'656, 65537), 0x0E},
        {Fat(FatType::Fat16, 1'000'000, 32193), 0x0E},
        {Fat(FatType::Fat32, 63, 1'032'129), 0x0B},
        {Fat(FatType::Fat32, 63, 1'032'130), 0x0C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::PartitionType(c.g, chs), c.type) << c.g.start << "+" << c.g.sectors;
}

TEST(MbrTable, AnEntryGivesCylinderHeadAndSectorUpToCylinder1023) {
    const host::ChsGeometry chs{16, 63};
    SectorBytes s{};
    host::PutMbrEntry(s, 0, {0x00, 0x06, 63, 8001}, chs);               // cylinders 0 to 7
    host::PutMbrEntry(s, 1, {0x80, 0x0C, 1'000'000, 100'000}, chs);  // ends beyond cylinder 1023
    // Sector 63 is cylinder 0, head 1, sector 1. The last sector, 63 + 8,001 - 1 = 8,063, is
    // cylinder 7, head 15, sector 63. The start and the count follow with the low byte first,
    // 8,001 being 0x1F41.
    const uint8_t first[16] = {0x00, 1, 1, 0, 0x06, 15, 63, 7, 63, 0, 0, 0, 0x41, 0x1F, 0, 0};
    EXPECT_TRUE(std::equal(first, first + 16, &s[446]));
    // 1,000,000 = cylinder 992, head 1, sector 2; the end clamps to 1023/15/63.
    const uint8_t second[8] = {0x80, 1, 2 | (992 >> 8) << 6, 992 & 0xFF, 0x0C, 15, 63 | 3 << 6, 0xFF};
    // Entries are 16 bytes long from byte 446 on, so the second one begins at 462.
    EXPECT_TRUE(std::equal(second, second + 8, &s[462]));
    const host::MbrEntries back = host::ReadMbrEntries(s);
    // The clamp touches the CHS fields only; the start and the count have 32 bits of their own and
    // come back unchanged.
    EXPECT_EQ(back[1].start, 1'000'000u);
    EXPECT_EQ(back[1].sectors, 100'000u);
}

TEST(MbrTable, AValidTableHasKnownStatusesEndsOnTheDiskAndNoOverlap) {
    const host::ChsGeometry chs{16, 63};
    // Fills the slots in the order given, leaves the others zero and signs the sector, so each
    // case below differs from a valid table in its entries alone.
    auto table = [&](std::initializer_list<host::MbrEntry> entries) {
        SectorBytes s{};
        size_t slot = 0;
        for (const host::MbrEntry& e : entries) host::PutMbrEntry(s, slot++, e, chs);
        host::PutBootSignature(s);
        return s;
    };
    EXPECT_TRUE(host::IsValidMbr(table({}), 1000));
    // Both limits are met exactly: 63 + 400 = 463 is where the second entry starts, and 463 + 537
    // = 1,000 is the end of the disk.
    EXPECT_TRUE(host::IsValidMbr(table({{0x80, 0x06, 63, 400}, {0, 0x0B, 463, 537}}), 1000));
    EXPECT_FALSE(host::IsValidMbr(table({{0x00, 0x06, 63, 400}, {0, 0x0B, 400, 100}}), 1000));  // overlap
    EXPECT_FALSE(host::IsValidMbr(table({{0x00, 0x06, 63, 1000}}), 1000));  // past the end
    EXPECT_FALSE(host::IsValidMbr(table({{0x01, 0x06, 63, 100}}), 1000));   // unknown status
    EXPECT_FALSE(host::IsValidMbr(table({{0x00, 0x06, 0, 100}}), 1000));    // over the table itself
    // A protective MBR is recognised by its own test and must not pass as an ordinary table, or
    // the disk's GPT would be overlooked.
    EXPECT_FALSE(host::IsValidMbr(host::ProtectiveMbr(1000), 1000));
    EXPECT_TRUE(host::IsProtectiveMbr(host::ProtectiveMbr(1000)));
    SectorBytes unsigned_ = table({{0x00, 0x06, 63, 100}});
    // Byte 511 is the second half of the boot signature; the entries are still good, so the
    // signature alone decides.
    unsigned_[511] = 0;
    EXPECT_FALSE(host::IsValidMbr(unsigned_, 1000));
}

TEST(RebuildPlan, AGeometryThatCannotBeWrittenIsSkippedWithItsReason) {
    struct Case {
        const char* what;
        void (*spoil)(host::FileSystemFinding&);
        const char* reason;
    };
    // Each case spoils one thing in a finding that is otherwise good. For "FATs to the end" the
    // size is 1 reserved sector, two FATs of 9 and 32 sectors for 512 root entries, 51 in all,
    // which leaves no sector for data.
    const Case cases[] = {
        {"past the disk", [](host::FileSystemFinding& f) { f.geometry->sectors = 20'000; }, "does not fit the disk"},
        {"no sectors", [](host::FileSystemFinding& f) { f.geometry->sectors = 0; }, "does not fit the disk"},
        {"no FAT", [](host::FileSystemFinding& f) { f.geometry->fatSectors = 0; }, "leaves no FAT or no data area"},
        {"no cluster size", [](host::FileSystemFinding& f) { f.geometry->sectorsPerCluster = 0; },
         "leaves no FAT or no data area"},
        {"FATs to the end", [](host::FileSystemFinding& f) { f.geometry->sectors = 1 + 2 * 9 + 32; },
         "leaves no FAT or no data area"},
        {"merged FAT short", [](host::FileSystemFinding& f) { f.mergedFat.resize(512); }, "its merged FAT has 1"},
    };
    for (const Case& c : cases) {
        SparseDisk disk(10'000);
        FatGeometry g = Fat(FatType::Fat12, 100, 5000);
        g.fatSectors = 9;
        g.sectorsPerCluster = 4;
        g.rootEntries = 512;
        host::FileSystemFinding f;
        f.geometry = g;
        f.mergedFat.assign(9 * 512, 0);
        // Runs after all the fields are set, so that nothing overwrites the damage done by the
        // case.
        c.spoil(f);
        const host::RebuildPlan plan = host::PlanRebuild({f}, {10'000, {16, 63}, 1}, disk);
        EXPECT_NE(host::SkipText(plan.fileSystems[0].skip).find(c.reason), std::string::npos)
            << c.what << ": " << host::SkipText(plan.fileSystems[0].skip);
        // With its one file system skipped, the plan must be empty: no table sector is written for
        // it either.
        EXPECT_TRUE(plan.writes.empty()) << c.what;
    }
}

// Two file systems whose boot sectors give their geometries, the first sized to end just
// before the second's boot sector or one sector into it: a partition entry for the longer
// one would cover the second's boot sector, so it is skipped and nothing of it written.
TEST(RebuildPlan, AStatedSizeOneSectorIntoTheNextFileSystemIsSkipped) {
    struct Case {
        uint64_t firstSectors;
        host::SkipReason firstSkip;
    };
    // The first file system starts at 100, so 5,000 sectors end at 5,099, just before the second's
    // boot sector at 5,100, and 5,001 take that sector in.
    const Case cases[] = {{5000, host::SkipReason::None}, {5001, host::SkipReason::StatedSizePast}};
    for (const Case& c : cases) {
        SparseDisk disk(12'000);
        std::vector<host::FileSystemFinding> findings;
        for (const auto& [start, sectors] : {std::pair<uint64_t, uint64_t>{100, c.firstSectors}, {5100, 4000}}) {
            FatGeometry g = Fat(FatType::Fat12, start, sectors);
            g.fatSectors = 9;
            g.sectorsPerCluster = 4;
            g.rootEntries = 512;
            host::FileSystemFinding f;
            f.fat1Lba = g.FatLba(0);
            f.source = host::GeometrySource::BootSector;
            // With the start pinned and the boot sector as the source, the size is the only thing
            // left to cause a skip.
            f.startPinned = true;
            f.geometry = g;
            f.mergedFat.assign(9 * 512, 0);
            findings.push_back(f);
        }
        const host::RebuildPlan plan = host::PlanRebuild(findings, {12'000, {16, 63}, 1}, disk);
        ASSERT_EQ(plan.fileSystems.size(), 2u);
        EXPECT_EQ(plan.fileSystems[0].skip.reason, c.firstSkip)
            << c.firstSectors << ": " << host::SkipText(plan.fileSystems[0].skip);
        const bool firstWritten = std::any_of(plan.writes.begin(), plan.writes.end(),
                                              [](const host::SectorWrite& w) { return w.fileSystem == 0; });
        // Checked in both directions: the skipped one has no writes, and the one that fits must
        // have some, so an empty plan cannot pass.
        EXPECT_EQ(firstWritten, c.firstSkip == host::SkipReason::None) << c.firstSectors;
    }
}

// An inferred file system is kept to at least its last cluster in use, every sector of it:
// a partition one sector shorter would cut that cluster's end off.
TEST(RebuildPlan, TheClustersInUseEndPastTheLastSectorOfTheLastOneInUse) {
    struct Case {
        uint32_t sectorsPerCluster;
        uint32_t lastInUse;  // 0: none
        uint32_t value;      // its entry
    };
    // An entry counts as in use whatever it holds, as long as it is not zero: an end of chain
    // (0xFFFF, 0xFFF8), a bad-cluster mark (0xFFF7) or a link to another cluster (3).
    const Case cases[] = {{1, 0, 0}, {1, 2, 0xFFFF}, {4, 9, 0xFFF7}, {4, 9, 3}, {8, 40, 0xFFF8}};
    for (const Case& c : cases) {
        FatGeometry g = Fat(FatType::Fat16, 100, 20'000);
        g.fatSectors = 20;
        g.sectorsPerCluster = c.sectorsPerCluster;
        g.rootEntries = 512;
        std::vector<uint8_t> fat(20 * 512, 0);
        // Entries 0 and 1 belong to no cluster. They are filled in here and must not count, so the
        // case without a cluster in use ends at the first data sector.
        fat[0] = 0xF8, fat[1] = fat[2] = fat[3] = 0xFF;
        // A FAT16 entry is two bytes, low byte first, so cluster 9 is at bytes 18 and 19.
        if (c.lastInUse != 0) fat[2 * c.lastInUse] = c.value & 0xFF, fat[2 * c.lastInUse + 1] = uint8_t(c.value >> 8);
        // Clusters are numbered from 2, so cluster n starts (n - 2) clusters into the data and
        // ends after (n - 1). Cluster 9 at 4 sectors each covers data sectors 28 to 31, and the
        // end is DataLba() + 32.
        const uint64_t expected =
            c.lastInUse == 0 ? g.DataLba() : g.DataLba() + uint64_t{c.lastInUse - 1} * c.sectorsPerCluster;
        EXPECT_EQ(host::ClustersInUseEnd(g, fat), expected) << c.sectorsPerCluster << " " << c.lastInUse;
    }
}

TEST(GptTable, AHeaderWhoseUsableSectorsReachIntoTheTablesIsNotTaken) {
    constexpr uint64_t DISK = 10'000;
    struct Case {
        uint64_t first, last;
        bool taken;
    };
    // The MBR, the header and 32 sectors of entries take sectors 0 to 33; the backup entries and
    // header take the last 33. Usable sectors thus run from 34 to DISK - 34 at most. The other
    // cases go one sector too far at either end, put the first after the last, or give the largest
    // 64-bit number as the last.
    const Case cases[] = {{34, DISK - 34, true}, {34, DISK - 33, false}, {33, DISK - 34, false},
                          {500, 400, false}, {34, ~uint64_t{0}, false}};
    for (const Case& c : cases) {
        SparseDisk disk(DISK);
        host::GptTable table = host::FreshGpt(DISK, host::Guid{1});
        // The limits are changed before GptSectors lays out the table, so both halves on the disk
        // carry them.
        table.firstUsable = c.first;
        table.lastUsable = c.last;
        for (const auto& [lba, bytes] : host::GptSectors(table, DISK)) ASSERT_EQ(disk.Write(lba, 1, bytes.data()), 0);
        EXPECT_EQ(host::ReadGpt(disk).has_value(), c.taken) << c.first << "-" << c.last;
    }
}

TEST(RebuildTable, AFileSystemBeyondAnMbrsReachGetsAGpt) {
    // The file system starts at 2^32 + 2,048, which the 32-bit start of an MBR entry cannot hold,
    // and the disk goes on far enough to leave room for the backup GPT behind it.
    constexpr uint64_t DISK = (uint64_t{1} << 32) + 200'000;
    SparseDisk disk(DISK);
    FatGeometry g = Fat(FatType::Fat32, (uint64_t{1} << 32) + 2048, 100'000);
    g.reservedSectors = 32;
    g.fatSectors = 800;
    g.sectorsPerCluster = 1;
    g.rootCluster = 2;
    g.fsInfoSector = 1;
    g.backupBootSector = 6;
    host::FileSystemFinding f;
    f.fat1Lba = g.FatLba(0);
    f.geometry = g;
    f.mergedFat.assign(size_t{g.fatSectors} * 512, 0);
    f.mergedFat[0] = 0xF8;
    const host::RebuildPlan plan = host::PlanRebuild({f}, {DISK, {255, 63}, 7}, disk);
    ASSERT_EQ(host::PlanRefusalText(plan.refusal), "");
    EXPECT_EQ(plan.table.kind, "GPT");
    EXPECT_EQ(plan.table.added, 1u);
    // The plan is really carried out on the sparse disk; everything below is read back from there
    // and not from the plan.
    ASSERT_TRUE(host::ApplyRebuild(plan, disk).Complete());
    // Without this the last sector expected below would come from the size put in at the start,
    // which the plan may have changed.
    g = *plan.fileSystems[0].geometry;  // its size as the plan bounded it

    SectorBytes sector0{};
    ASSERT_TRUE(disk.Read(0, 1, sector0.data()));
    EXPECT_TRUE(host::IsProtectiveMbr(sector0));
    EXPECT_EQ(host::ReadMbrEntries(sector0)[0].sectors, 0xFFFFFFFFu) << "as much as an MBR entry holds";
    const std::optional<host::GptTable> gpt = host::ReadGpt(disk);
    ASSERT_TRUE(gpt.has_value()) << "headers and entries pass their CRCs";
    EXPECT_EQ(gpt->entries[0].type, host::BASIC_DATA_TYPE);
    EXPECT_EQ(gpt->entries[0].first, g.start);
    // A GPT entry names its last sector, not a count, hence the - 1.
    EXPECT_EQ(gpt->entries[0].last, g.start + g.sectors - 1);
    EXPECT_FALSE(gpt->entries[1].Used());
    EXPECT_EQ(gpt->lastUsable, DISK - 34);
    // A GUID's third field is stored low byte first, so its top four bits, the version, are in
    // byte 7 and not in byte 6.
    EXPECT_EQ(gpt->entries[0].unique[7] >> 4, 4) << "a random (version 4) GUID";
    // The backup header alone gives the same table.
    const SectorBytes zero{};
    ASSERT_EQ(disk.Write(1, 1, zero.data()), 0);
    const std::optional<host::GptTable> backup = host::ReadGpt(disk);
    ASSERT_TRUE(backup.has_value());
    // The disk's GUID and the partition's must be the same in both halves; systems that name a
    // partition by its GUID would otherwise lose it when the first header fails.
    EXPECT_EQ(backup->disk, gpt->disk);
    EXPECT_EQ(backup->entries[0].unique, gpt->entries[0].unique);
}

}  // namespace
