// The values a rebuild plan is made of: the disk's facts, each sector to write with why,
// and what becomes of each file system and of the partition table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/file_system.h"
#include "host/filesystem/find/gpt_table.h"
#include "host/filesystem/find/mbr_table.h"

namespace host {

struct DiskFacts {
    uint64_t sectors = 0;  // of the disk as the run saw it
    ChsGeometry chs;       // the run's BIOS geometry
    uint64_t seed = 0;     // for the GUIDs and the disk signature of a new table
};

struct SectorWrite {
    uint64_t lba = 0;
    SectorBytes bytes{};
    std::string why;      // "boot sector", "FAT copy 2", "partition table (MBR)", ...
    int fileSystem = -1;  // its index in RebuildPlan::fileSystems; -1: the partition table
};

// Why a file system gets no write, as a value where it has one (`skipped` words every reason).
enum class SkipReason : uint8_t {
    None,                // rebuilt, or a reason `skipped` alone words
    StartNotPinnedDown,  // its geometry is inferred, but nothing on the disk says where it starts
};

struct FileSystemPlan {
    uint64_t fat1Lba = 0;                 // its FAT row's copy 1, naming it where no geometry does
    std::optional<FatGeometry> geometry;  // empty where the finding had none
    std::string skipped;                  // why nothing of it is written; empty: rebuilt
    std::vector<std::string> notes;       // what it lacks even so (a table entry)
    SkipReason skipReason = SkipReason::None;
};

// A partition or structure on the disk that is not a FAT file system the run found: a
// surviving table entry's, or what libblkid names at a start the layout suggests. Its
// sectors are never written; it bounds the file systems around it and keeps its place in
// the table.
struct NeighbourPlan {
    uint64_t start = 0;
    uint64_t sectors = 0;  // its entry's, else up to the next thing found
    std::string type;      // libblkid's name ("ext4", "swap"); empty where nothing was named
    uint8_t mbrType = 0;   // its entry's type, else the one its probe names
    Guid gptType{};
    bool sized = false;  // its extent from a surviving entry
    uint64_t End() const { return start + sectors; }
};

// One partition of the table a rebuild leaves: its number as sfdisk names it (MBR: slots
// 1-4, logical drives from 5; GPT: its entry's slot + 1) and what the entry holds.
struct TableRow {
    uint32_t number = 0;
    uint64_t start = 0;
    uint64_t sectors = 0;
    uint8_t mbrType = 0;
    bool active = false;
    Guid gptType{};
    Guid unique{};
};

struct TablePlan {
    std::string kind;  // "MBR" or "GPT"; empty: no table is written
    std::string note;  // what becomes of the table, in words
    size_t added = 0;  // entries added
    std::vector<std::string> left;  // neighbours the table holds no entry of, and why
    // The whole table as it is to be: its partitions, and the MBR's disk signature or the
    // GPT's disk GUID and usable sectors.
    std::vector<TableRow> rows;
    uint32_t mbrSignature = 0;
    Guid diskGuid{};
    uint64_t firstUsable = 0;
    uint64_t lastUsable = 0;
};

struct RebuildPlan {
    std::string refusal;  // not empty: nothing at all is written, and why
    TablePlan table;
    std::vector<FileSystemPlan> fileSystems;  // one per finding, in the findings' order
    std::vector<NeighbourPlan> neighbours;    // in disk order
    std::vector<SectorWrite> writes;          // in the order they are to be made
};

}  // namespace host
