// The sectors at the head of a FAT file system, built from its geometry: the boot sector
// (with the BIOS geometry of the run and hidden sectors = its start) and FAT32's FSInfo.
#pragma once

#include <array>
#include <cstdint>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/file_system.h"

namespace host {

// What a boot sector holds beyond the file system's geometry.
struct BootSectorContext {
    uint32_t heads = 16;  // the BIOS geometry of the run
    uint32_t sectorsPerTrack = 63;
    uint32_t volumeSerial = 0;                  // used where `base` has none
    std::array<uint8_t, 11> label{};            // used where `base` has none
};

// The boot sector of `g`. Where `base` is a boot sector of the same FAT family, its jump,
// name, boot code, serial and label are kept and only the geometry fields are set;
// otherwise a fresh one whose code hands the boot on (int 18h).
SectorBytes BuildBootSector(const FatGeometry& g, const BootSectorContext& context, const SectorBytes* base);

// Whether `s` is a boot sector whose fields give the geometry `g` (hidden sectors and the
// BIOS geometry aside, which no mount reads).
bool DescribesGeometry(const SectorBytes& s, const FatGeometry& g);

// A FAT32 FSInfo sector with the free count and the next free cluster unknown; the rest
// of `base` is kept where it is an FSInfo sector.
SectorBytes BuildFsInfo(const SectorBytes* base);
// Whether a sector is an FSInfo sector: its lead, structure and trail signatures.
bool IsFsInfo(const uint8_t* sector);
inline bool IsFsInfo(const SectorBytes& s) { return IsFsInfo(s.data()); }

// The serial and label a boot sector `s` states, when it has the extended fields.
bool BootSectorNames(const SectorBytes& s, uint32_t& serial, std::array<uint8_t, 11>& label);

}  // namespace host
