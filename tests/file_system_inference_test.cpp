// What file system each FAT belongs to, on disks made by mkfs.fat and filled by mtools:
// the geometry from a matching boot sector, and once the boot sectors are wiped, the
// same geometry inferred from the FAT and the folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "dos_format_layout.h"
#include "error_print.h"
#include "fat_disks.h"
#include "host/cli/notices/finding_line.h"
#include "host/cli/notices/finding_words.h"
#include "host/filesystem/find/inference.h"
#include "host/storage/disk_stack.h"
#include "program_run.h"

namespace {

using fat_disks::Layout;

platform::FatRowNote RowOf(const fat_disks::StatedFat& fat) {
    const int32_t fat1 = static_cast<int32_t>(fat.fat1), size = static_cast<int32_t>(fat.fatSectors);
    return {fat1, fat1 + size, size, size, 0, 0, true, true};
}

std::vector<host::FileSystemFinding> Find(const std::string& image, const std::vector<platform::FatRowNote>& rows) {
    host::DiskStack disk;
    host::StorageError error;
    EXPECT_TRUE(disk.Open(image, 0, error)) << error;
    return host::FindFileSystems(disk, rows);
}

void ExpectGeometry(const host::FileSystemFinding& f, const Layout& l, const fat_disks::StatedFat& stated) {
    std::string evidence;
    for (const std::string& line : host::EvidenceTexts(f.evidence)) evidence += line + "\n";
    ASSERT_TRUE(f.geometry) << host::FindingLine(f) << "\n" << evidence;
    const host::FatGeometry& g = *f.geometry;
    EXPECT_EQ(static_cast<int>(g.type), l.fatBits == 12 ? 0 : l.fatBits == 16 ? 1 : 2);
    EXPECT_EQ(g.start, l.start);
    EXPECT_EQ(g.reservedSectors, stated.reserved);
    EXPECT_EQ(g.fatSectors, stated.fatSectors);
    EXPECT_EQ(g.sectorsPerCluster, stated.clusterSectors);
    EXPECT_EQ(g.rootEntries, stated.rootEntries);
    EXPECT_EQ(g.media, 0xF8);
    EXPECT_EQ(g.rootCluster, l.fatBits == 32 ? 2u : 0u);
    // The file system ends at the disk's end, short of it by less than a cluster.
    EXPECT_LE(g.sectors, stated.sectors);
    EXPECT_LT(stated.sectors - g.sectors, g.sectorsPerCluster);
    EXPECT_EQ(f.mergedFat.size(), size_t{stated.fatSectors} * 512);
}

class Inference : public testing::TestWithParam<Layout> {};

TEST_P(Inference, TheBootSectorFirstThenTheSameGeometryWithoutIt) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    const Layout l = GetParam();
    program_run::Folder folder;
    const std::string image = folder / "disk.img";
    ASSERT_TRUE(fat_disks::MakeFileSystem(image, l));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(image, l.start);

    std::vector<host::FileSystemFinding> found = Find(image, {RowOf(stated)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].source, host::GeometrySource::BootSector);
    ExpectGeometry(found[0], l, stated);

    ASSERT_TRUE(fat_disks::WipeBootSectors(image, l.start, l.fatBits));
    found = Find(image, {RowOf(stated)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].source, host::GeometrySource::Inferred);
    ExpectGeometry(found[0], l, stated);
    EXPECT_NE(host::FindingLine(found[0]).find("; inferred from the folders"), std::string::npos)
        << host::FindingLine(found[0]);
    EXPECT_TRUE(found[0].disputedEntries.empty());
}

// FAT12, 16 and 32; several cluster sizes, reserved counts and root sizes; the DOS layout
// (track 1), a 1 MiB-aligned partition and a stick without a partition table.
INSTANTIATE_TEST_SUITE_P(Layouts, Inference,
                         testing::Values(Layout{12, 63, 8192, 1, 4, 224}, Layout{12, 0, 2880, 1, 1, 112},
                                         Layout{16, 2048, 65536, 4, 4, 512}, Layout{16, 0, 40960, 1, 1, 1024},
                                         Layout{16, 63, 131072, 0, 16, 0}, Layout{32, 63, 139264, 32, 1, 0},
                                         Layout{32, 2048, 270336, 0, 4, 0}, Layout{32, 0, 532480, 12, 8, 0}),
                         [](const testing::TestParamInfo<Layout>& param) { return fat_disks::LayoutName(param.param); });

// One small file in the root, no subfolder, free space after the file system: several
// cluster sizes fit; the finding says so and names them, with no geometry to read by.
TEST(InferenceRefusal, AGeometryThatCannotBePinnedDownIsSaidSoWithTheCandidates) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    program_run::Folder folder;
    const std::string image = folder / "disk.img";
    ASSERT_TRUE(program_run::Shell("truncate -s 100M '" + image + "' && mkfs.fat -F 16 -s 4 -M 0xF8 --invariant '" + image +
                                   "' 20480 >/dev/null 2>&1 && head -c 100 /dev/urandom > '" + folder / "A.TXT" +
                                   "' && MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "' '" + folder / "A.TXT" + "' ::"));
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(image, 0);
    ASSERT_TRUE(fat_disks::WipeBootSectors(image, 0, 16));
    const std::vector<host::FileSystemFinding> found = Find(image, {RowOf(stated)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].geometry);
    EXPECT_TRUE(found[0].mergedFat.empty());
    const std::string line = host::FindingLine(found[0]);
    EXPECT_EQ(found[0].refusal.kind, host::RefusalKind::SeveralFit) << line;
    const auto named = [&](uint32_t clusterSectors) {
        return std::any_of(found[0].candidates.begin(), found[0].candidates.end(),
                           [&](const host::FatGeometry& g) { return g.sectorsPerCluster == clusterSectors; });
    };
    EXPECT_TRUE(named(4)) << line;  // the right one among them
    EXPECT_TRUE(named(8)) << line;

    // Settled with its start, the geometry rests on --geometry first and starts where it says;
    // a root size the disk contradicts leaves no candidate, up to the disk's end.
    const uint64_t fat1 = stated.fat1;
    host::DiskStack disk;
    host::StorageError error;
    ASSERT_TRUE(disk.Open(image, 0, error)) << error;
    const host::FileSystemFinding settled = host::FindFileSystems(disk, {RowOf(stated)}, {{fat1, 4, 512, 0}}).at(0);
    ASSERT_TRUE(settled.geometry) << host::FindingLine(settled);
    EXPECT_EQ(settled.geometry->sectorsPerCluster, 4u);
    const auto* decided = std::get_if<host::DecidedFact>(&settled.evidence.at(1));
    ASSERT_NE(decided, nullptr);
    ASSERT_FALSE(decided->by.empty());
    EXPECT_EQ(decided->by.front(), host::DecidingFact::Settled);
    EXPECT_EQ(decided->best.sectorsPerCluster, 4u);
    const auto* start = std::get_if<host::StartChoice>(&settled.evidence.at(4));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->reason, host::StartReason::Settled);
    EXPECT_EQ(start->start, 0u);
    const auto* walk = std::get_if<host::FolderWalkFact>(&settled.evidence.back());
    ASSERT_NE(walk, nullptr);
    EXPECT_TRUE(walk->mergedFat);
    EXPECT_EQ(walk->counts.files, 1u);

    const host::FileSystemFinding contradicted = host::FindFileSystems(disk, {RowOf(stated)}, {{fat1, 4, 1024, {}}}).at(0);
    EXPECT_FALSE(contradicted.geometry);
    EXPECT_EQ(contradicted.refusal.kind, host::RefusalKind::SettledDoesNotFit);
    EXPECT_EQ(contradicted.refusal.bound, 100u * 2048);
    EXPECT_TRUE(contradicted.candidates.empty());
}

// An empty FAT16 over a zeroed data area: nothing shows where its root ends, so no root size
// is pinned down; the refusal names the one formatters use (512 entries) first, not the 16 or
// 4,096 entries no formatter makes.
TEST(InferenceRefusal, AnEmptyFat16NamesTheUsualRootSizeFirst) {
    if (!fat_disks::HaveTools()) GTEST_SKIP() << "mkfs.fat or mtools missing: run tools/setup.sh";
    struct Case {
        const char* name;
        uint64_t sectors;
        int clusterSectors;  // 0: Windows' layout for the size
    };
    const Case cases[] = {{"mkfs.fat, 1 sector a cluster", 40960, 1}, {"mkfs.fat, 4 sectors a cluster", 131072, 4},
                          {"Windows' layout, 4 sectors a cluster", 100000, 0}};
    program_run::Folder folder;
    const std::string image = folder / "disk.img";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(program_run::Shell("rm -f '" + image + "' && truncate -s " + std::to_string(c.sectors * 512) + " '" + image + "'"));
        if (c.clusterSectors != 0) {
            ASSERT_TRUE(program_run::Shell("mkfs.fat -F 16 -s " + std::to_string(c.clusterSectors) + " --invariant '" + image + "' >/dev/null 2>&1"));
        } else {
            const auto layout = dos_format_layout::LayoutFor(dos_format_layout::Style::Windows, 16, c.sectors);
            ASSERT_TRUE(layout && dos_format_layout::WriteLayout(image, 0, c.sectors, *layout));
        }
        const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(image, 0);
        ASSERT_EQ(stated.rootEntries, 512u);
        ASSERT_TRUE(fat_disks::WipeBootSectors(image, 0, 16));
        const std::vector<host::FileSystemFinding> found = Find(image, {RowOf(stated)});
        ASSERT_EQ(found.size(), 1u);
        const std::string line = host::FindingLine(found[0]);
        if (found[0].geometry) {
            EXPECT_EQ(found[0].geometry->rootEntries, 512u) << line;
            continue;
        }
        EXPECT_EQ(found[0].refusal.kind, host::RefusalKind::SeveralFit) << line;
        ASSERT_FALSE(found[0].candidates.empty()) << line;
        EXPECT_EQ(found[0].candidates[0].type, host::FatType::Fat16) << line;
        EXPECT_EQ(found[0].candidates[0].sectorsPerCluster, stated.clusterSectors) << line;
        EXPECT_EQ(found[0].candidates[0].rootEntries, 512u) << line;
    }
}

}  // namespace
