// Where the disk's partition tables and each file system's boot sectors lie, or should lie,
// and what each of those sectors holds now: the structure itself, zeros, fdisk's filler,
// something else, or a sector that cannot be read. The tables are those the surviving
// layout reads (the MBR, the EBRs of its chain and the link that breaks it, GPT's two
// headers where the disk shows a GPT); the boot sectors are those of the file systems
// found (boot sector, FAT32's FSInfo, backup boot sector and backup FSInfo). Reads the disk
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

enum class StructureKind : uint8_t { Mbr, Ebr, GptHeader, BackupGptHeader, BootSector, FsInfo, BackupBootSector, BackupFsInfo };

enum class SectorContent : uint8_t {
    Intact,      // the structure, well formed
    Blank,       // zeros throughout
    Filler,      // fdisk's filler (F6h throughout)
    Other,       // neither the structure nor blank
    Unreadable,  // the sector could not be read
};

struct DiskStructure {
    StructureKind kind = StructureKind::Mbr;
    uint64_t lba = 0;
    SectorContent content = SectorContent::Intact;
    // The boot sector kinds: copy 1 of the FAT whose file system it belongs to; none for a
    // boot sector at sector 0 that no file system found names.
    std::optional<uint64_t> fat1Lba;
};

// The structures of `disk`, in the order of their sectors, one per sector. `findings`: the
// file systems found, whose boot sectors are looked at; none when they were not looked for.
std::vector<DiskStructure> SurveyStructures(DiskLayer& disk, const std::vector<FileSystemFinding>* findings);

}  // namespace host
