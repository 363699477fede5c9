// How a pair of twin FAT sectors is judged.
#pragma once

#include <stdint.h>

#include "disk/sector_io.h"

constexpr uint8_t FDISK_FILL_BYTE = 0xF6;
constexpr uint8_t FAT_SIGNATURE[3] = {0xF8, 0xFF, 0xFF};

enum class SectorPairClass { Good, Repairable, Bad };

bool IsFdiskFilled(const SectorBuffer& sector);
bool SectorsEqual(const SectorBuffer& a, const SectorBuffer& b);
bool HasFatSignature(const SectorBuffer& sector);

// The media bytes a FAT's entry 0 holds: F0h (floppies) and F8h to FFh.
bool IsMediaByte(uint8_t byte);
// The deep scan's candidates: a media byte, then FFh FFh; a sector of FFh bytes alone
// (erased media) is none. Reads the 512 bytes at `sector` in place.
bool HasDeepFatSignature(const uint8_t* sector);

// A boot sector, of a FAT file system or another (NTFS, exFAT): a jump (EBh xxh 90h or E9h)
// first and 55h AAh last. A FAT copy never holds one, so the deep scan pairs no copies
// across it. Reads the 512 bytes at `sector` in place.
bool IsBootSector(const uint8_t* sector);

SectorPairClass ClassifySectorPair(const SectorBuffer& fat1Sector, const SectorBuffer& fat2Sector,
                                   bool readFailed);
