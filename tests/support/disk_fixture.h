// Disks for whole runs: images made by mkfs.fat and mtools or sector by sector, damaged
// on purpose, attached as BIOS disk 1 of a virtual PC; and the report text they should give.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/pc/virtual_pc.h"
#include "test_support.h"

namespace testdisk {

using testing_support::Lines;

using testing_support::Sector;
using Image = std::vector<Sector>;

struct Geometry {
    uint32_t cylinders;
    uint32_t heads;
    uint32_t sectors;
    uint32_t Total() const { return cylinders * heads * sectors; }
};

// The disk of the FAT images: 80 cylinders, 16 heads, 63 sectors, 39 MB.
constexpr Geometry FAT_DISK{80, 16, 63};

// A directory of its own for this test, removed when the process ends.
std::string TempPath(const std::string& name);

// A partition-less image of FAT_DISK with a FAT of `fatBits` (16 or 32) written by
// mkfs.fat, holding a few files so that its FAT has cluster chains.
void MakeFatImage(const std::string& path, int fatBits);

// The first FAT and its size as the boot sector that mkfs.fat wrote gives them.
struct FatLayout {
    uint32_t fat1Start;
    uint32_t fatSize;
};
FatLayout ReadFatLayout(const std::string& path);

// An image made by MakeFatImage: where its two FAT copies lie, and the command words
// that name its first FAT on FAT_DISK.
struct FatImage {
    std::string path;
    FatLayout fat{};

    void Make(const std::string& name, int fatBits);
    uint64_t Copy1(uint32_t offset) const { return fat.fat1Start + offset; }
    uint64_t Copy2(uint32_t offset) const { return fat.fat1Start + fat.fatSize + offset; }
    // "1 <cylinder> <head> <sector> <size>", then the repair keyword when one is given.
    std::string Words(const std::string& repairKeyword = "") const;
};

Image ReadImage(const std::string& path);
Sector ReadSectorAt(const std::string& path, uint64_t lba);
void WriteSectorAt(const std::string& path, uint64_t lba, const Sector& sector);
Sector Filled(uint8_t byte);
constexpr uint8_t FDISK_FILL = 0xF6;
constexpr uint8_t PATTERN = 0x5A;  // a sector of it has no FAT shape and is not fdisk's filler

// The sectors in which two images of one size differ.
std::set<uint64_t> ChangedSectors(const Image& before, const Image& after);

// A virtual PC with `path` as its BIOS disk 1, in the given BIOS geometry.
struct Machine {
    Machine(const std::string& path, Geometry geometry);
    int Run(const std::string& commandTail);
    // Runs one operation of the core that ends the program; returns its exit code.
    int Call(const std::function<void()>& operation);
    host::BiosDisk& Disk() { return pc.Bios().Disks().at(0); }

    host::VirtualPc pc;
};

// Banner and drive header of a run on BIOS disk 1.
std::string ExpectedHeader(Geometry geometry, bool repairWord);
// The examination's report up to the "Looks like" lines, for one location.
struct Examined {
    uint32_t fat1Start;
    int32_t fatSize;
    int32_t good, repairable, bad;
    const char* signature1;  // "OK", "NB" or "NR"
    const char* signature2;
    int32_t looksLike1, looksLike2;
};
std::string ExpectedExamination(Geometry geometry, const Examined& e);

// The call log's int 21h lock requests and int 13h writes, in order.
struct DiskWrite {
    size_t position;  // index in the call log
    bool failed;
};
size_t FirstLockPosition(const host::CallLog& log);
std::vector<DiskWrite> DiskWrites(const host::CallLog& log);

}  // namespace testdisk
