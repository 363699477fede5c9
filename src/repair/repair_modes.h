// The two repairs after an examination: each re-reads and re-judges every pair, writes
// single sectors through WriteSector after locking the drive, and ends the program.
#pragma once

#include "disk/drive_params.h"

// REPAIR: in a pair where exactly one sector is fdisk-filled, its intact twin is written
// over it. Only when the examination found no bad pair, on a BIOS disk.
[[noreturn]] void RepairFatPair(const DriveParams& params);

// TWINFIX: every readable pair that differs gets its copy-2 sector written over copy 1,
// unless that sector is fdisk's filler.
// Only when the examination found bad pairs and copy 2 opens with the FAT signature, on
// a BIOS disk.
[[noreturn]] void CopyFat2OverFat1(const DriveParams& params);
