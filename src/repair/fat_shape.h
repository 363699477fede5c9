// Whether a sector's content has the shape of FAT entries. There is no test for 12-bit
// entries.
#pragma once

#include "disk/sector_io.h"

// At least 124 of the 128 four-byte entries have a high byte of 00h or 0Fh.
bool LooksLikeFat32(const SectorBuffer& sector);
// More than 30 entries one above the entry before, or more than 150 that are zero,
// FFFFh or such steps together.
bool LooksLikeFat16(const SectorBuffer& sector);
// The 16-bit test is made only when the 32-bit test fails.
bool LooksLikeFat(const SectorBuffer& sector);
