// The short entries of a FAT folder, 32 bytes each, as the inference reads them: what each
// is, its first cluster and its size. Long-name entries are only recognised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Whether an entry's attributes make it the volume label (deleted or not), and not a piece
// of a long name.
bool IsVolumeLabel(const uint8_t* entry);

FolderEntry ParseFolderEntry(const uint8_t* entry, bool fat32);

// The entries of a folder's bytes, up to the first End entry (not included).
std::vector<FolderEntry> ParseFolder(const uint8_t* bytes, size_t size, bool fat32);

// True when `bytes` begin as a subfolder whose first cluster is `cluster` begins: "." with
// that cluster, then "..".
bool StartsSubfolder(const uint8_t* bytes, uint32_t cluster, bool fat32);

}  // namespace host
