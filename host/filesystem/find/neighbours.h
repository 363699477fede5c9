// What else lies on a disk besides the FATs the run found: the file systems and other
// structures (swap, LVM, RAID members, LUKS) that libblkid names at chosen sectors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/storage/disk_layer.h"

namespace host {

// What libblkid found starting at one sector, in its own words ("ext4", "swap", "ntfs",
// "vfat"; usage "filesystem", "other", "raid", "crypto").
struct ProbedStructure {
    uint64_t start = 0;
    std::string type;
    std::string usage;
};

// Bytes read at each start for the probe: every superblock libblkid looks for near a
// start lies within them (btrfs's at 64 KiB is the farthest of the usual ones).
constexpr uint32_t PROBE_WINDOW_SECTORS = 144;  // 72 KiB

// Probes `disk` at each of `starts`; returns what was found, in the order of `starts`.
// Reads only; a start whose window cannot be read or holds only zeros finds nothing.
// Empty when nothing can be probed at all (libblkid cannot be loaded, no memory file).
std::optional<std::vector<ProbedStructure>> ProbeStructures(DiskLayer& disk, const std::vector<uint64_t>& starts);

}  // namespace host
