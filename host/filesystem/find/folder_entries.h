// The short entries of a FAT folder, 32 bytes each, as the inference reads them: what each
// is, its first cluster and its size. Long-name entries are only recognised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/bytes/little_endian.h"

namespace host {

enum class EntryKind : uint8_t {
    End,        // first byte 0: no entry follows in this folder
    Free,       // deleted (first byte E5h)
    LongName,   // a VFAT long-name piece
    Volume,     // the volume label
    File,
    Folder,
    Dot,        // "." of a subfolder: its own first cluster
    DotDot,     // "..": the parent's first cluster (0 for the root)
    Malformed,  // a name byte or attribute no FAT writer puts there
};

struct FolderEntry {
    EntryKind kind = EntryKind::End;
    uint32_t firstCluster = 0;  // FAT32: high word included
    uint32_t size = 0;
};

constexpr size_t FOLDER_ENTRY_BYTES = 32;
constexpr uint8_t DELETED_ENTRY = 0xE5;  // the first byte of a deleted entry

// Where a short entry keeps its first cluster (the high word on FAT32 only), the time and
// date it was last written, and its size.
constexpr size_t CLUSTER_HIGH_AT = 20, TIME_AT = 22, DATE_AT = 24, CLUSTER_LOW_AT = 26, SIZE_AT = 28;
inline uint32_t EntryFirstCluster(const uint8_t* entry, bool fat32) {
    return Get16(entry + CLUSTER_LOW_AT) | (fat32 ? uint32_t{Get16(entry + CLUSTER_HIGH_AT)} << 16 : 0);
}
inline uint32_t EntrySize(const uint8_t* entry) { return Get32(entry + SIZE_AT); }

// The flags of an entry's attribute byte (byte 11); a long-name piece has the first four.
constexpr size_t ATTRIBUTES_AT = 11;
constexpr uint8_t ATTR_READ_ONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04, ATTR_VOLUME = 0x08,
                  ATTR_FOLDER = 0x10;
constexpr uint8_t ATTR_LONG_NAME = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME;

// Whether an entry is a piece of a long name (its two top attribute bits aside).
inline bool IsLongNamePiece(const uint8_t* entry) { return (entry[ATTRIBUTES_AT] & 0x3F) == ATTR_LONG_NAME; }

// Whether an entry's attributes make it the volume label (deleted or not), and not a piece
// of a long name.
inline bool IsVolumeLabel(const uint8_t* entry) {
    return !IsLongNamePiece(entry) && (entry[ATTRIBUTES_AT] & ATTR_VOLUME) != 0;
}

// The names of a subfolder's first two entries, "." and "..", as 11 bytes padded with blanks.
constexpr char DOT_NAME[] = ".          ", DOT_DOT_NAME[] = "..         ";
inline bool IsDotEntry(const uint8_t* entry) {
    return std::memcmp(entry, DOT_NAME, 11) == 0 || std::memcmp(entry, DOT_DOT_NAME, 11) == 0;
}

FolderEntry ParseFolderEntry(const uint8_t* entry, bool fat32);

// The entries of a folder's bytes, up to the first End entry (not included).
std::vector<FolderEntry> ParseFolder(const uint8_t* bytes, size_t size, bool fat32);

// True when `bytes` begin as a subfolder whose first cluster is `cluster` begins: "." with
// that cluster, then "..".
bool StartsSubfolder(const uint8_t* bytes, uint32_t cluster, bool fat32);

}  // namespace host
