// The entries of a FAT copy read as one FAT type, and which of them a FAT can hold: the
// deep scan's test of whether two equal runs of sectors are a FAT at all.
#pragma once

#include <stdint.h>

#include "disk/sector_io.h"

enum class FatType : uint8_t { Fat12, Fat16, Fat32 };

// The longest copy of each type, in sectors: the entries of its most clusters (4084,
// 65524 and 0FFFFFF5h) and of the two reserved entries.
constexpr int32_t FAT12_LONGEST_COPY = 12;
constexpr int32_t FAT16_LONGEST_COPY = 256;
constexpr int32_t FAT32_LONGEST_COPY = 2097152;

// Formatters pad a copy to whole clusters (mkfs.fat does), of at most 128 sectors: a copy
// may be that much longer than its clusters need. The longest copy of a type, padded, is
// its longest copy rounded up to whole clusters of that size.
constexpr int32_t MOST_CLUSTER_SECTORS = 128;

// The longest copy of `type`, and that copy padded to whole clusters of the most sectors.
int32_t LongestCopy(FatType type);
int32_t LongestPaddedCopy(FatType type);
// Whether a copy of `copySectors` sectors is no longer than the longest padded copy of `type`.
bool CopyCanBe(FatType type, int32_t copySectors);
// Whether a FAT of `type` can have `media` in entry 0: F9h to FFh are floppy formats, all
// of them FAT12.
bool MediaCanBe(FatType type, uint8_t media);

// Whether the first eight bytes are entries 0 and 1 of a FAT32 copy: 0FFFFFh over a media
// byte, then end-of-chain (its two volume flags either way).
bool OpensAsFat32(const uint8_t* bytes);

// Whether every entry of sector `index` of a copy of `copySectors` sectors, read as `type`,
// is free, a cluster the copy describes, bad or end-of-chain; in sector 0, entry 0 holds
// a media byte and entry 1 end-of-chain. Entries past those of the longest copy of the
// type are padding and must be free, and no entry names a cluster among them. FAT12
// entries split between two sectors are left out.
bool EntriesValid(const SectorBuffer& sector, int32_t index, int32_t copySectors, FatType type);
