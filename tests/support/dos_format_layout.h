// The file systems DOS FORMAT and Windows' format lay out, worked out from the public FAT
// rules and written into an image by the test itself (not by a formatter, not by the code
// under test): the cluster size from the cluster-size tables by disk size, 1 reserved sector
// for FAT12/16 and 32 for FAT32, 512 root entries on hard disks (112 or 224 on floppies),
// two FATs whose size comes from the published formula (so a FAT may be longer than its
// clusters need), media F8 on hard disks, hidden sectors = the start, the data area not aligned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dos_format_layout {

enum class Style : uint8_t {
    DosFormat,  // MS-DOS FORMAT: FAT12 hard disks at 8 sectors a cluster, FAT16 from 2 KiB clusters
    Windows,    // Windows' format: cluster sizes by disk size, from Microsoft's FAT white paper
};

struct Layout {
    int fatBits = 16;
    uint32_t sectorsPerCluster = 0;
    uint32_t reserved = 0;
    uint32_t rootEntries = 0;  // 0 on FAT32
    uint32_t fatSectors = 0;   // of one copy
    uint8_t media = 0xF8;
    uint16_t sectorsPerTrack = 63;
    uint16_t heads = 255;
};

// The layout `style` gives a file system of `sectors` sectors of type `fatBits`; nullopt where
// its tables do not allow that type at that size. The standard floppy sizes (720, 1440, 2400,
// 2880 and 5760 sectors) take the floppy formats.
std::optional<Layout> LayoutFor(Style style, int fatBits, uint64_t sectors);

// Writes the boot sector, zeroed FATs with their first entries, the zeroed root folder (FAT32:
// cluster 2, its FSInfo sector and backup boot sector) of `layout` at `start` of `image`.
bool WriteLayout(const std::string& image, uint64_t start, uint64_t sectors, const Layout& layout);

// Clusters of `layout` over `sectors`: what decides the FAT type.
uint64_t ClusterCount(const Layout& layout, uint64_t sectors);

}  // namespace dos_format_layout
