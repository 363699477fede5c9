// The fields of a FAT boot sector (its BIOS parameter block and the extended fields after
// it) by byte offset: the one table that the parser reads and the writer fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/bytes/little_endian.h"

namespace host::boot_field {

// A boot sector opens with a jump over its fields (EB xx 90, or E9 xx xx), then the
// formatter's name.
inline bool OpensWithJump(const uint8_t* s) { return (s[0] == 0xEB && s[2] == 0x90) || s[0] == 0xE9; }
constexpr size_t OEM_NAME = 0x03;             // 8 bytes, "MSWIN4.1", "mkfs.fat"
constexpr size_t OEM_NAME_BYTES = 8;
constexpr size_t SECTOR_SIZE = 0x0B;          // u16, 512
constexpr size_t SECTORS_PER_CLUSTER = 0x0D;  // u8
constexpr size_t RESERVED_SECTORS = 0x0E;     // u16
constexpr size_t FAT_COUNT = 0x10;            // u8
constexpr size_t ROOT_ENTRIES = 0x11;         // u16, 0 on FAT32
constexpr size_t TOTAL_SECTORS_16 = 0x13;     // u16, 0 when the 32-bit count holds it
constexpr size_t MEDIA = 0x15;                // u8
constexpr size_t FAT_SECTORS_16 = 0x16;       // u16, 0 on FAT32
constexpr size_t SECTORS_PER_TRACK = 0x18;    // u16, the BIOS geometry
constexpr size_t HEADS = 0x1A;                // u16
constexpr size_t HIDDEN_SECTORS = 0x1C;       // u32, the file system's start
constexpr size_t TOTAL_SECTORS_32 = 0x20;     // u32

// FAT32 only.
constexpr size_t FAT_SECTORS_32 = 0x24;      // u32
constexpr size_t MIRROR_FLAGS = 0x28;        // u16, 0: every copy mirrored
constexpr size_t VERSION = 0x2A;             // u16, 0.0
constexpr size_t ROOT_CLUSTER = 0x2C;        // u32
constexpr size_t FSINFO_SECTOR = 0x30;       // u16
constexpr size_t BACKUP_BOOT_SECTOR = 0x32;  // u16
constexpr size_t FAT32_RESERVED = 0x34;      // 12 zero bytes, up to the extended fields

// The extended fields, from where they begin: 24h on FAT12 and FAT16, 40h on FAT32.
inline size_t ExtendedAt(bool fat32) { return fat32 ? 0x40 : 0x24; }
constexpr size_t DRIVE_NUMBER = 0;      // u8
constexpr size_t EXTENDED_MARK = 2;     // u8, 29h when serial, label and type follow
constexpr size_t VOLUME_SERIAL = 3;     // u32
constexpr size_t VOLUME_LABEL = 7;      // 11 bytes
constexpr size_t TYPE_NAME = 18;        // 8 bytes, "FAT16   "
constexpr size_t LABEL_BYTES = 11;
constexpr size_t TYPE_NAME_BYTES = 8;

// A FAT32 layout says so by its zero 16-bit FAT size.
inline bool Fat32Layout(const uint8_t* s) { return Get16(s + FAT_SECTORS_16) == 0; }
inline uint64_t TotalSectors(const uint8_t* s) {
    return Get16(s + TOTAL_SECTORS_16) != 0 ? Get16(s + TOTAL_SECTORS_16) : Get32(s + TOTAL_SECTORS_32);
}
inline uint32_t FatSectors(const uint8_t* s) {
    return Fat32Layout(s) ? Get32(s + FAT_SECTORS_32) : Get16(s + FAT_SECTORS_16);
}

}  // namespace host::boot_field
