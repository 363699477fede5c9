// Disk images for the runs on DOSBox and QEMU: FAT file systems made by mkfs.fat and
// filled by mcopy, placed so that their first FATs open on the scan's candidate
// positions of a given BIOS geometry, and the sample disk of tools/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/pc/bios_disk_services.h"

namespace dos_disks {

// Candidate positions of a cylinder c > 0 that starts at L = c * H * S.
enum Candidate { AT_1, AT_32, AT_S_PLUS_1, AT_S_PLUS_32 };

struct FileSystem {
    int fatBits;
    uint32_t cylinder;  // above 0
    Candidate fatAt;    // where its first FAT opens
    uint32_t sectors;
    int clusterSectors;
};

// Sector `sector` of one FAT copy of file system `system` overwritten with `fill`:
// F6h is fdisk's filler (a repairable pair), anything else makes the pair bad.
struct Damage {
    size_t system;
    bool secondCopy;
    uint32_t sector;
    uint8_t fill;
};

struct Layout {
    host::BiosGeometry chs;  // the image holds exactly C * H * S sectors
    std::vector<FileSystem> systems;
    std::vector<Damage> damage;
};

// "C/H/S", as the host program's --bios-chs takes it.
std::string ChsText(const host::BiosGeometry& g);

// The programs the images need, as a skip message; empty when all are there.
std::string MissingTools();

void MakeDisk(const std::string& path, const Layout& layout);

// tools/make-sample-disk.sh: two file systems with some files, fdisk damage, no
// partition table; 406 cylinders of 16 heads and 63 sectors.
constexpr host::BiosGeometry SAMPLE_CHS{406, 16, 63};
void MakeSampleDisk(const std::string& path);

// For the runs that may write: each gets its own copy, compared afterwards.
void CopyDisk(const std::string& from, const std::string& to);
bool SameDisks(const std::string& a, const std::string& b);

}  // namespace dos_disks
