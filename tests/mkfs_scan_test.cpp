// The scan of disks whose FATs were made by mkfs.fat and filled by mcopy: each row must
// match the FAT start and size that the file system's own boot sector states.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using testing_support::AttachDisk;
using testing_support::FilledSector;
using testing_support::RunOn;
using testing_support::TempImage;

constexpr uint64_t HEADS = 16, SECTORS = 63, SPC = HEADS * SECTORS;

struct FileSystem {
    int fatBits;
    uint64_t start;    // first sector of the file system
    uint64_t sectors;
    int reserved;      // reserved sectors asked of mkfs.fat
    int clusterSectors;
};

bool HaveTools() { return std::system("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0; }

void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

void MakeFileSystem(const std::string& image, const FileSystem& fs) {
    Shell("mkfs.fat -F " + std::to_string(fs.fatBits) + " -a -R " + std::to_string(fs.reserved) + " -s " +
          std::to_string(fs.clusterSectors) + " -M 0xF8 --invariant --offset=" + std::to_string(fs.start) + " '" +
          image + "' " + std::to_string(fs.sectors / 2) + " >/dev/null 2>&1");
    // A few files of different lengths give the FATs chains of different shapes.
    Shell("d=$(mktemp -d) && for n in 1 2 3 4 5; do head -c $((n * 23456)) /dev/urandom > $d/F$n.BIN; done && "
          "MTOOLS_SKIP_CHECK=1 mcopy -i '" + image + "@@" + std::to_string(fs.start * 512) + "' $d/*.BIN :: && rm -rf $d");
}

struct StatedFat {
    uint64_t start;
    uint32_t size;
};

// The first FAT as the boot sector states it.
StatedFat FatOf(const TempImage& image, uint64_t start) {
    const testing_support::BootSectorFat fat = testing_support::FirstFatOf(image.Read(start).data(), start);
    return {fat.start, fat.size};
}

std::string Row(uint64_t lba, uint32_t size, uint32_t good, uint32_t repairable) {
    char text[80];
    std::snprintf(text, sizeof text, "%5u%4u%3u%9u%9u%13u%9u\r\n", static_cast<unsigned>(lba / SPC),
                  static_cast<unsigned>(lba / SECTORS % HEADS), static_cast<unsigned>(lba % SECTORS + 1), size, good,
                  repairable, size - good - repairable);
    return text;
}

std::string TableOf(const std::string& output) {
    const std::string heading = "---Start CHS   --Size   --Good   Repairable   ---Bad\r\n";
    const size_t at = output.find(heading);
    return at == std::string::npos ? "" : output.substr(at + heading.size());
}

TEST(MkfsScan, RowsMatchTheBootSectors) {
    if (!HaveTools()) GTEST_SKIP() << "mkfs.fat or mcopy missing: run tools/setup.sh";
    // One file system at each of the four candidate offsets of a cylinder.
    const std::vector<FileSystem> systems = {
        {12, 1 * SPC, 8192, 1, 8},                 // FAT at offset 1
        {16, 20 * SPC, 32768, 32, 4},              // offset 32
        {32, 60 * SPC + SECTORS, 81920, 32, 1},    // offset S + 32
        {16, 150 * SPC + SECTORS, 16384, 1, 1},    // offset S + 1
    };
    TempImage image(204 * SPC);
    for (const FileSystem& fs : systems) MakeFileSystem(image.Path(), fs);
    // fdisk's filler over two sectors of the FAT16's second copy.
    const StatedFat damaged = FatOf(image, systems[3].start);
    image.Write(damaged.start + damaged.size + 3, FilledSector(0xF6));
    image.Write(damaged.start + damaged.size + 4, FilledSector(0xF6));

    std::string expected;
    for (const FileSystem& fs : systems) {
        const StatedFat fat = FatOf(image, fs.start);
        const uint32_t repairable = fs.start == systems[3].start ? 2 : 0;
        expected += Row(fat.start, fat.size, fat.size - repairable, repairable);
        // The FAT16 of 32 sectors puts its second copy on the candidate 20/1/2, which is
        // examined as a first FAT too and has no twin.
        if (fs.start == systems[1].start) {
            ASSERT_EQ(fat.start + fat.size, 20 * SPC + SECTORS + 1);
            expected += Row(fat.start + fat.size, 0, 0, 0).substr(0, 12) + "   Second FAT not found.\r\n";
        }
    }
    const std::vector<uint8_t> before = image.Contents();
    host::VirtualPc pc;
    AttachDisk(pc, image.Path());
    const auto result = RunOn(pc, "1");
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(TableOf(result.output), expected) << result.output;
    EXPECT_TRUE(image.Contents() == before) << "a scan never writes";
    EXPECT_FALSE(pc.Bios().Disks()[0].storage.Writable());
}

}  // namespace
