// A FAT boot sector read as the geometry it states, and one made from a geometry (what the
// recovery lays over the disk, and what a rebuild may write).
#pragma once

#include <cstdint>
#include <optional>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/file_system.h"

namespace host {

// The geometry `sector` states for a file system that starts at `start`; none when it is
// not a well-formed FAT boot sector (signature, 512-byte sectors, a power-of-two cluster
// size, reserved sectors, one to four FATs, a size). FAT32 is the layout
// without a 16-bit FAT size; FAT12 and FAT16 follow from the cluster count.
std::optional<FatGeometry> ParseBootSector(const uint8_t* sector, uint64_t start);

// A fresh boot sector stating `geometry`, its hidden sectors `geometry.start`, labelled
// "NO NAME" (the rebuild's BuildBootSector without a sector to keep).
SectorBytes BuildBootSector(const FatGeometry& geometry, uint16_t sectorsPerTrack = 63, uint16_t heads = 255);

}  // namespace host
