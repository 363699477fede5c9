// The values a rebuild plan is made of: the disk's facts, each sector to write with why,
// and what becomes of each file system and of the partition table. Every reason is a
// value with its numbers; host/cli words them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// What a sector written is part of.
enum class WritePart : uint8_t {
    BootSector,
    BackupBootSector,
    FsInfo,
    BackupFsInfo,
    FatCopy,  // SectorWrite::copy
    Mbr,
    Ebr,
    ProtectiveMbr,
    GptHeader,
    GptBackupHeader,
    GptEntries,
    GptBackupEntries,
};

struct SectorWrite {
    uint64_t lba = 0;
    SectorBytes bytes{};
    WritePart part = WritePart::BootSector;
    int fileSystem = -1;  // its index in RebuildPlan::fileSystems; -1: the partition table
    uint32_t copy = 0;    // FatCopy: which, from 1
    bool SameWhy(const SectorWrite& o) const { return part == o.part && copy == o.copy; }
};

// Something on the disk the plan names: what a file system must not run into, or what the
// table gives no entry.
enum class PlaceKind : uint8_t {
    Neighbour,            // `type` (libblkid's name; empty: a partition) at `lba`
    Ebr,                  // an EBR at `lba`
    Extended,             // the extended partition at `lba`
    ExtendedEnd,          // the end of the extended partition that starts at `lba`
    FileSystem,           // the file system that starts at `lba`
    BootSectorBeforeFat,  // the boot sector before the FAT whose copy 1 is at `lba`
    DiskEnd,
    GptBackup,            // the GPT's backup at `lba`
};

struct DiskPlace {
    PlaceKind kind = PlaceKind::DiskEnd;
    uint64_t lba = 0;
    std::string type;
};

// Why nothing of a file system is written.
enum class SkipReason : uint8_t {
    None,            // it is rebuilt
    NotPinnedDown,   // `refusal` and `candidates`: why the inference left it so
    OffTheDisk,      // its `a` sectors from sector `b` do not fit the disk of `c` sectors
    NoFatOrData,     // its geometry leaves no FAT or no data area
    MergedFatSize,   // its merged FAT has `a` sectors, its geometry `b`
    SameFileSystem,  // as the FAT whose copy 1 is at `a`, rebuilt once
    HeadInside,      // its boot sector and FATs (sectors `a`-`b`) lie inside `place`
    HeadRunsInto,    // its boot sector and FATs (sectors `a`-`b`) run into `place`
    UsedPastStated,  // its clusters in use run to sector `a`, past `place`, whose boot sector gives its geometry
    StartAmongUsed,  // its start, sector `a`, lies among the clusters in use of `place` (to sector `b`)
    UsedRunsPast,    // its clusters in use run to sector `a`, past `place`
    StatedSizePast,  // its boot sector gives it `a` sectors, to sector `b`, past `place`
    StartNotPinnedDown,  // inferred, but nothing on the disk says where it starts: `starts` may be;
                         // settled with --geometry `a`:start=S
};

struct SkipFact {
    SkipReason reason = SkipReason::None;
    uint64_t a = 0, b = 0, c = 0;
    DiskPlace place;
    std::vector<uint64_t> starts;
    GeometryRefusal refusal;              // NotPinnedDown: why, as the inference gave it
    std::vector<FatGeometry> candidates;  // NotPinnedDown: the geometries it left
    bool Skipped() const { return reason != SkipReason::None; }
};

inline SkipFact Skip(SkipReason reason, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0, DiskPlace place = {}) {
    return {reason, a, b, c, std::move(place), {}, {}, {}};
}

// Why the partition table holds no entry of something.
enum class NoEntryReason : uint8_t {
    BeyondMbr,     // it lies beyond what an MBR reaches
    MbrFull,       // the MBR's four are taken
    NotInEbrChain, // it lies in the extended partition, in no EBR of its chain
    OutsideGpt,    // it lies outside the GPT's usable sectors
    GptFull,       // the GPT's 128 are taken
};

// Where the size a rebuilt file system gets comes from.
enum class SizeSource : uint8_t { TableEntry, UpToPlace, FatReach, CylinderBoundary, MibBoundary };

enum class FsNoteKind : uint8_t {
    Size,            // its size, `number` sectors, from `size` (UpToPlace: `place`)
    NoEntry,         // no partition table entry, for `noEntry`
    InKeptExtended,  // in the extended partition of entry `number`, whose logical entries stay
};

// What a file system rebuilt lacks or gets even so.
struct FileSystemNote {
    FsNoteKind kind = FsNoteKind::Size;
    uint64_t number = 0;
    SizeSource size = SizeSource::FatReach;
    DiskPlace place;
    NoEntryReason noEntry = NoEntryReason::BeyondMbr;
};

inline FileSystemNote Note(FsNoteKind kind, uint64_t number = 0) {
    FileSystemNote note;
    note.kind = kind;
    note.number = number;
    return note;
}

struct FileSystemPlan {
    uint64_t fat1Lba = 0;                 // its FAT row's copy 1, naming it where no geometry does
    std::optional<FatGeometry> geometry;  // empty where the finding had none
    SkipFact skip;                        // why nothing of it is written
    std::vector<FileSystemNote> notes;    // what it lacks even so (a table entry)
    bool Rebuilt() const { return !skip.Skipped(); }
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

// What becomes of the partition table.
enum class TableNote : uint8_t {
    None,                   // not come to: the plan was refused first
    MbrComplete,            // the MBR there has every entry
    MbrEntriesAdded,
    NewMbr,
    NewMbrWithChain,        // a new MBR with an EBR chain
    NewMbrChainKept,        // a new MBR, its EBR chain kept
    NewGpt,
    GptComplete,
    GptEntriesAdded,
    GptSectorInside,        // no GPT: its sector `noteLba` lies inside `notePlace`
    NothingToEnter,         // no table: no file system to enter in one
    FileSystemAtSectorZero, // no table: a file system starts at sector 0
    SectorZeroUnreadable,   // no table: sector 0 cannot be read
};

// A neighbour the table holds no entry of, and why.
struct TableLeftOut {
    DiskPlace place;
    NoEntryReason reason = NoEntryReason::BeyondMbr;
};

struct TablePlan {
    std::string kind;  // "MBR" or "GPT"; empty: no table is written
    TableNote note = TableNote::None;
    uint64_t noteLba = 0;
    DiskPlace notePlace;
    size_t added = 0;  // entries added
    std::vector<TableLeftOut> left;
    // The whole table as it is to be: its partitions, and the MBR's disk signature or the
    // GPT's disk GUID and usable sectors.
    std::vector<TableRow> rows;
    uint32_t mbrSignature = 0;
    Guid diskGuid{};
    uint64_t firstUsable = 0;
    uint64_t lastUsable = 0;
};

// Why nothing at all is written.
enum class PlanRefusalKind : uint8_t {
    None,
    NoProbe,         // the disk's other file systems cannot be looked for: no libblkid
    EntryOverlaps,   // the table's entry `entry` (sectors `entryFirst`-`entryLast`) overlaps the
                     // file system found at `fsFirst` (to `fsLast`)
};

struct PlanRefusal {
    PlanRefusalKind kind = PlanRefusalKind::None;
    uint32_t entry = 0;
    uint64_t entryFirst = 0, entryLast = 0, fsFirst = 0, fsLast = 0;
    bool Refused() const { return kind != PlanRefusalKind::None; }
};

struct RebuildPlan {
    PlanRefusal refusal;
    TablePlan table;
    std::vector<FileSystemPlan> fileSystems;  // one per finding, in the findings' order
    std::vector<NeighbourPlan> neighbours;    // in disk order
    std::vector<SectorWrite> writes;          // in the order they are to be made
};

}  // namespace host
