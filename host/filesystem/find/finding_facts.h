// What a file system's geometry rests on, where it starts, and why a geometry is refused:
// values carrying the numbers they cite. host/cli words them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <variant>
#include <vector>

#include "host/filesystem/find/fat_geometry.h"

namespace host {

// What a walk of a geometry's folders counted.
struct FolderCounts {
    uint32_t folders = 0;  // the root included
    uint32_t files = 0;
    uint32_t chainsEnded = 0;
    uint32_t chainsBroken = 0;  // a link out of range, to a free cluster, or a loop
    uint32_t crossings = 0;     // a chain into a cluster another chain holds
    uint32_t outside = 0;       // a first cluster beyond the file system
    uint32_t malformed = 0;     // entries no FAT writer makes, and subfolders without their '.'

    // The folders agree with the geometry: at most one fault in ten entries (at least one
    // crossing or outside chain, two malformed entries).
    bool Consistent() const {
        const uint32_t entries = folders + files;
        return outside + crossings <= std::max(1u, entries / 10) && malformed <= std::max(2u, entries / 10);
    }
};

enum class RefusalKind : uint8_t {
    None,
    NoFirstEntries,     // the FAT's first entries hold no media byte and end-of-chain mark
    SettledDoesNotFit,  // what --geometry settles does not fit the FAT's size and the space up to `bound`
    NothingFits,        // no cluster size and root size fit the FAT's size and the space up to `bound`
    SeveralFit,         // several geometries fit the FAT and the folders equally
    ChainsDisagree,     // `count` of `total` files' chains disagree with their sizes under the best
    FoldersElsewhere,   // `count` of the folders found lie where the best geometry puts none
    FoldersDisagree,    // the walk of the folders under the best geometry (`folders`) finds too many faults
};

// Why a geometry is not pinned down; the geometries left are the finding's candidates.
struct GeometryRefusal {
    RefusalKind kind = RefusalKind::None;
    uint64_t count = 0;
    uint64_t total = 0;
    uint64_t bound = 0;     // the sector the file system ends before at the latest
    FolderCounts folders;
};

// A fact that left the weighed geometries fewer, in the order they were weighed.
enum class DecidingFact : uint8_t {
    Settled,         // what --geometry settles
    Folders,         // the folders found by their '.' and '..' entries
    LinkedPairs,     // the pairs of folders one of whose '..' names the other
    Chains,          // the files' chains against their sizes
    ZeroedRoot,      // the zeroed root folder ending where cluster 2 begins
    FatSizeToBound,  // the FAT's size against the clusters up to the bound
    FatNoLarger,     // the FAT no larger than its clusters need
};

// What says where a file system starts.
enum class StartReason : uint8_t {
    Settled,                 // --geometry settles it
    PartitionEntry,          // the partition table's entry for it
    DiskFirstSector,         // the disk's first sector is the only one before its FAT
    OnlySectorBetween,       // the only sector between the file system before it and its FAT
    FsInfoAndBackup,         // its FSInfo sector and the backup follow there
    FsInfoOwn,               // an FSInfo sector (`fsInfoLba`) as its own: the backup's place lies outside
    FsInfoBackup,            // an FSInfo sector (`fsInfoLba`) as the backup: its own place lies outside
    FsInfoEither,            // not pinned down: an FSInfo sector may be its own or the backup
    Remnant,                 // what is left of its boot sector (jump, formatter's name, signature)
    RemnantAndBackup,        // that, and its FAT32 backup 6 sectors on
    RemnantNoRoomForBackup,  // a FAT32's remnant with no room before it to be the backup
    RemnantEither,           // not pinned down: a FAT32's remnant may be its own or the backup
    Filler,                  // the run of fdisk's filler over its head begins there
    NothingSays,             // not pinned down: no boot sector, partition table entry or FSInfo sector
};

struct StartChoice {
    uint64_t start = 0;
    bool pinned = false;  // the disk says so; false: a formatter's or partitioner's habit alone
    std::vector<uint64_t> candidates;  // not pinned: the starts that fit, likeliest first (`start` first)
    StartReason reason = StartReason::NothingSays;
    uint64_t fsInfoLba = 0;  // FsInfoOwn, FsInfoBackup: the FSInfo sector found
    uint64_t reserved = 0;   // not pinned: the sectors from `start` to the FAT
};

// The facts a geometry rests on, one each.
struct BootSectorFact {  // the boot sector (or FAT32's backup) at `lba` states this FAT
    uint64_t lba = 0;
    bool backup = false;
};
struct FirstEntriesFact {  // the type, from the FAT's first entries and its size
    FatType type = FatType::Fat16;
    uint32_t fatSectors = 0;
};
struct DecidedFact {  // what left `best` alone; none: the only geometry the FAT's size and the bound allow
    std::vector<DecidingFact> by;
    FatGeometry best;
};
struct FolderPlacesFact {  // where the folders found lie under the geometry, and their files' chains
    uint32_t inPlace = 0;  // of `found`, folders whose '.' lies where it puts them
    uint32_t found = 0;
    uint32_t pairs = 0;  // pairs of them voting for its cluster size and data start
    uint32_t linked = 0;  // of those, tied by '..'
    uint32_t chainsFit = 0;  // of `files`, chains as long as their sizes need
    uint32_t files = 0;
};
struct RootFact {  // FAT32: the root at cluster 2; FAT12/16: the fixed root's size and what shows it
    FatType type = FatType::Fat16;
    uint32_t entries = 0;
    uint64_t inUse = 0;
    uint32_t zeroUpTo = 0;  // the root's sectors are zero from this one on
};
enum class ExtentEnd : uint8_t {
    FatHolds,       // as many clusters as the FAT holds
    PartitionEnd,   // to the end of its partition table entry, `bound`
    NextOrDiskEnd,  // to `bound`: the next file system or the disk's end
};
struct ExtentFact {
    uint64_t sectors = 0;
    uint32_t clusters = 0;
    ExtentEnd end = ExtentEnd::FatHolds;
    uint64_t bound = 0;
};
struct FolderWalkFact {  // the folders walked under the geometry, through the merged FAT or the first
    FolderCounts counts;
    bool mergedFat = false;
};
struct NextFileSystemFact {  // it ends before the next file system, which starts at `start`
    uint64_t start = 0;
};

using EvidenceFact = std::variant<BootSectorFact, FirstEntriesFact, DecidedFact, FolderPlacesFact, RootFact,
                                  StartChoice, ExtentFact, FolderWalkFact, NextFileSystemFact>;

}  // namespace host
