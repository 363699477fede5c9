// FAT file systems made by mkfs.fat and filled by mtools for the tests of what the FATs
// found belong to: a volume label and a tree with long names, nested and large folders,
// empty, odd-sized, fragmented and deleted files; and the damage done to them. GONE.TXT, deleted last, held
// the output of `seq 1 700`.
#pragma once

#include <cstdint>
#include <string>

namespace fat_disks {

struct Layout {
    int fatBits;         // 12, 16 or 32
    uint64_t start;      // the file system's first sector in the image
    uint64_t sectors;    // its size
    int reserved;        // reserved sectors (0: mkfs.fat's choice)
    int clusterSectors;
    int rootEntries;     // FAT12/16 (0: mkfs.fat's choice)
};

// "Fat16At2048Cluster4Reserved1Root512": a test name from the layout.
std::string LayoutName(const Layout& layout);

// True when mkfs.fat and mtools are there.
bool HaveTools();

// Makes the file system in `image` (extended to hold it) and fills it with the test tree;
// false when a tool failed.
bool MakeFileSystem(const std::string& image, const Layout& layout);

// What the boot sector at `start` states: the first FAT, its size, the reserved sectors.
struct StatedFat {
    uint64_t fat1;
    uint32_t fatSectors;
    uint32_t reserved;
    uint32_t rootEntries;
    uint32_t clusterSectors;
    uint64_t sectors;
};
StatedFat ReadStatedFat(const std::string& image, uint64_t start);

// Fills `count` sectors from `lba` with `byte`.
bool FillSectors(const std::string& image, uint64_t lba, uint32_t count, uint8_t byte);

// Writes `bytes` at byte `offset` of the image; reads `size` bytes from there.
bool WriteBytes(const std::string& image, uint64_t offset, const std::string& bytes);
std::string ReadBytes(const std::string& image, uint64_t offset, size_t size);

// The first cluster of the file at `path` ("::/NAME.EXT") as mtools's mshowfat gives it.
uint32_t FirstClusterOf(const std::string& image, uint64_t start, const std::string& path);

// Wipes the boot sector, and for FAT32 its backup and both FSInfo sectors.
bool WipeBootSectors(const std::string& image, uint64_t start, int fatBits);

// Every file of the file system at `start`, copied out by mtools into `folder` with its
// modification time.
bool CopyOutWithMtools(const std::string& image, uint64_t start, const std::string& folder);

}  // namespace fat_disks
