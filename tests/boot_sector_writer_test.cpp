// The boot sectors and FSInfo sectors a rebuild writes, against those mkfs.fat writes
// for the same geometry: field by field, and fsck.fat must accept a file system whose
// head sectors are ours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "disk_fixture.h"
#include "host/filesystem/find/boot_sector_writer.h"
#include "rebuild_disks.h"

namespace {

using host::SectorBytes;

// One mkfs.fat run. Size and FAT type together name both the image file and the test case, so no
// two cases may share the pair.
struct Made {
    int fatBits;
    uint32_t kilobytes;  // the size given to mkfs.fat
    const char* options;
};

constexpr uint32_t HIDDEN = 2048;
// Must match the digits after -i in the mkfs.fat command, which are written out there.
constexpr uint32_t SERIAL = 0x2A3B4C5D;

SectorBytes AsBytes(const testdisk::Sector& s) {
    SectorBytes b{};
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

testdisk::Sector AsSector(const SectorBytes& b) {
    testdisk::Sector s{};
    std::memcpy(s.data(), b.data(), s.size());
    return s;
}

// Each case formats a fresh image and keeps its sector 0 as the reference; the geometry is taken
// from that sector and the context repeats the command's options, so a rebuilt sector can be
// compared byte for byte.
class BootSectorWriter : public ::testing::TestWithParam<Made> {
protected:
    void SetUp() override {
        if (!rebuild_disks::HaveTools()) GTEST_SKIP() << "dosfstools or mtools missing: run tools/setup.sh";
        const Made& m = GetParam();
        path = testdisk::TempPath("boot" + std::to_string(m.fatBits) + "-" + std::to_string(m.kilobytes) + ".img");
        // mkfs.fat -C will not create a file that already exists, so one left by an earlier run
        // has to go first.
        std::remove(path.c_str());
        const std::string command = "mkfs.fat -C -F " + std::to_string(m.fatBits) + " " + m.options +
                                    " -g 16/63 -h " + std::to_string(HIDDEN) + " -i 2A3B4C5D -n MYLABEL '" + path +
                                    "' " + std::to_string(m.kilobytes) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        mkfs = AsBytes(testdisk::ReadSectorAt(path, 0));
        geometry = rebuild_disks::GeometryOf(testdisk::ReadSectorAt(path, 0), HIDDEN, m.fatBits);
        context.heads = 16;
        context.sectorsPerTrack = 63;
        context.volumeSerial = SERIAL;
        // The label field is 11 bytes padded with spaces and without a NUL: 7 letters and 4
        // spaces.
        std::memcpy(context.label.data(), "MYLABEL    ", 11);
    }
    bool Fat32() const { return GetParam().fatBits == 32; }

    std::string path;
    SectorBytes mkfs{};
    host::FatGeometry geometry;
    host::BootSectorContext context;
};

TEST_P(BootSectorWriter, AFreshBootSectorHasTheFieldsOfMkfsFat) {
    const SectorBytes ours = host::BuildBootSector(geometry, context, nullptr);
    EXPECT_EQ(ours[0], 0xEB);
    EXPECT_EQ(ours[1], mkfs[1]) << "the jump lands where the code begins";
    EXPECT_EQ(ours[2], 0x90);
    // Where the fields end and the boot code begins: 5Ah for FAT32, 3Eh for FAT12 and FAT16. The
    // comparison starts at 0Bh, after the jump and the 8-byte OEM name, which may differ from
    // mkfs.fat's.
    const size_t fieldsEnd = Fat32() ? 0x5A : 0x3E;
    for (size_t at = 0x0B; at < fieldsEnd; ++at) EXPECT_EQ(ours[at], mkfs[at]) << "byte " << std::hex << at;
    EXPECT_EQ(ours[510], 0x55);
    EXPECT_EQ(ours[511], 0xAA);
    EXPECT_TRUE(host::DescribesGeometry(ours, geometry));

    // A file system whose head sectors are all ours passes fsck.fat.
    testdisk::WriteSectorAt(path, 0, AsSector(ours));
    // FAT32 also keeps an FSInfo sector and a backup of both, the second FSInfo right after the
    // backup boot sector; all four are replaced so that none of mkfs.fat's remains.
    if (Fat32()) {
        const SectorBytes info = host::BuildFsInfo(nullptr);
        testdisk::WriteSectorAt(path, geometry.fsInfoSector, AsSector(info));
        testdisk::WriteSectorAt(path, geometry.backupBootSector, AsSector(ours));
        testdisk::WriteSectorAt(path, geometry.backupBootSector + 1u, AsSector(info));
    }
    // With -n fsck.fat changes nothing, and exit code 0 means it found no errors.
    EXPECT_EQ(std::system(("fsck.fat -n '" + path + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_P(BootSectorWriter, ASurvivingBootSectorKeepsAllButItsGeometryFields) {
    // Fields a stray write might have changed: the geometry puts them back, the code,
    // name, serial and label stay mkfs.fat's.
    SectorBytes damaged = mkfs;
    damaged[0x0D] = 64;
    damaged[0x0E] = 9;
    damaged[0x10] = 1;
    // HIDDEN is 2048, 0800h, so its only nonzero byte is this one; clearing it makes the hidden
    // sector count 0.
    damaged[0x1D] = 0;
    // The low byte of the root cluster on FAT32, of the FAT size otherwise. Flipping a bit changes
    // it whatever it held: root cluster 2 becomes 18.
    damaged[Fat32() ? 0x2C : 0x16] ^= 0x10;
    EXPECT_FALSE(host::DescribesGeometry(damaged, geometry));
    // Serial and label differ from the surviving sector's, so equality with mkfs shows that they
    // were kept from that sector and not taken from the context.
    host::BootSectorContext other = context;
    other.volumeSerial = 1;
    other.label.fill('X');
    EXPECT_EQ(host::BuildBootSector(geometry, other, &damaged), mkfs);
}

TEST_P(BootSectorWriter, DescribesGeometryOnlyWhereEveryFieldAgrees) {
    EXPECT_TRUE(host::DescribesGeometry(mkfs, geometry));
    const size_t fields[] = {0x0B, 0x0D, 0x0E, 0x10, 0x15, 0x1FE};
    for (const size_t at : fields) {
        SectorBytes changed = mkfs;
        // Flipping the lowest bit makes the byte differ in every case, which a fixed value could
        // not promise.
        changed[at] ^= 0x01;
        EXPECT_FALSE(host::DescribesGeometry(changed, geometry)) << "byte " << std::hex << at;
    }
    // The BIOS geometry and hidden sectors no mount reads.
    SectorBytes moved = mkfs;
    moved[0x18] = 32;
    moved[0x1D] = 0;
    EXPECT_TRUE(host::DescribesGeometry(moved, geometry));
}

// The sizes keep each cluster count within its type: 4,000 KB in 2 KB clusters gives under 2,000
// for FAT12, 40,000 KB in 512-byte clusters nearly 80,000 for FAT32. The FAT16 pair covers both
// sector count fields: 40,000 sectors fit in 16 bits, 200,000 do not.
INSTANTIATE_TEST_SUITE_P(Types, BootSectorWriter,
                         ::testing::Values(Made{12, 4000, "-s 4"}, Made{16, 20000, "-s 4"},
                                           Made{16, 100000, "-s 4"}, Made{32, 40000, "-s 1"}),
                         [](const ::testing::TestParamInfo<Made>& made) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, as in Fat12Of4000K.
                             return "Fat" + std::to_string(made.param.fatBits) + "Of" +
                                    std::to_string(made.param.kilobytes) + "K";
                         });

TEST(FsInfo, CountsUnknownTheRestKept) {
    SectorBytes base{};
    // The three signatures, here, at 1E4h and at 1FCh, mark the base as an FSInfo sector, which is
    // what lets its reserved byte survive.
    host::Put32(&base[0], 0x41615252);
    host::Put32(&base[0x1E4], 0x61417272);
    // Known counts, 1234 free clusters and 56 as the next free hint, so that the FFFFFFFFh
    // expected below can only come from the rebuild.
    host::Put32(&base[0x1E8], 1234);
    host::Put32(&base[0x1EC], 56);
    host::Put32(&base[0x1FC], 0xAA550000);
    base[0x100] = 0x77;  // a byte of the reserved area
    const SectorBytes info = host::BuildFsInfo(&base);
    EXPECT_TRUE(host::IsFsInfo(info));
    EXPECT_EQ(host::Get32(&info[0x1E8]), 0xFFFFFFFFu);
    EXPECT_EQ(host::Get32(&info[0x1EC]), 0xFFFFFFFFu);
    EXPECT_EQ(info[0x100], 0x77);
    SectorBytes garbage{};
    garbage.fill(0xF6);
    const SectorBytes fresh = host::BuildFsInfo(&garbage);
    EXPECT_TRUE(host::IsFsInfo(fresh));
    EXPECT_EQ(fresh[0x100], 0) << "a sector that was no FSInfo is not kept";
}

}  // namespace
