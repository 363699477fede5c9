/*
 * Sorts raw 32-byte folder entries into kinds by a fixed order of tests, the first that matches
 * deciding. The folder parser repeats this until an end entry, and the subfolder test applies it
 * to the first two entries only.
 */
#include "host/filesystem/find/folder_entries.h"

#include <cstring>

namespace host {

namespace {

// Bytes DOS never lets into a short name.
bool ShortNameByte(uint8_t c) {
    if (c < 0x20) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

bool WellFormedShortName(const uint8_t* e) {
    // 05h may stand first because it replaces a real E5h, which would mark the entry deleted.
    for (int i = 0; i < 11; ++i)
        if (!ShortNameByte(e[i]) && !(i == 0 && e[0] == 0x05)) return false;
    return e[0] != ' ';
}

}  // namespace

FolderEntry ParseFolderEntry(const uint8_t* e, bool fat32) {
    FolderEntry entry;
    const uint8_t attributes = e[ATTRIBUTES_AT];
    entry.firstCluster = EntryFirstCluster(e, fat32);
    entry.size = EntrySize(e);
    // The kind is still End, its default.
    if (e[0] == 0) return entry;
    // Tested before the deleted mark, so a deleted long-name piece is still LongName.
    if (IsLongNamePiece(e)) return entry.kind = EntryKind::LongName, entry;
    if (e[0] == DELETED_ENTRY) return entry.kind = EntryKind::Free, entry;
    // The dot names must be matched before the name check, which refuses a dot.
    if (std::memcmp(e, DOT_NAME, 11) == 0) return entry.kind = EntryKind::Dot, entry;
    if (std::memcmp(e, DOT_DOT_NAME, 11) == 0) return entry.kind = EntryKind::DotDot, entry;
    if ((attributes & 0xC0) != 0 || !WellFormedShortName(e)) return entry.kind = EntryKind::Malformed, entry;
    if (IsVolumeLabel(e)) return entry.kind = EntryKind::Volume, entry;
    entry.kind = attributes & ATTR_FOLDER ? EntryKind::Folder : EntryKind::File;
    return entry;
}

std::vector<FolderEntry> ParseFolder(const uint8_t* bytes, size_t size, bool fat32) {
    std::vector<FolderEntry> entries;
    // A partial entry at the end is ignored.
    for (size_t at = 0; at + FOLDER_ENTRY_BYTES <= size; at += FOLDER_ENTRY_BYTES) {
        const FolderEntry entry = ParseFolderEntry(bytes + at, fat32);
        if (entry.kind == EntryKind::End) break;
        entries.push_back(entry);
    }
    return entries;
}

// Reads two entries, so `bytes` must hold at least 64 bytes.
bool StartsSubfolder(const uint8_t* bytes, uint32_t cluster, bool fat32) {
    const FolderEntry dot = ParseFolderEntry(bytes, fat32);
    const FolderEntry dotDot = ParseFolderEntry(bytes + FOLDER_ENTRY_BYTES, fat32);
    return dot.kind == EntryKind::Dot && dot.firstCluster == cluster && dotDot.kind == EntryKind::DotDot &&
           (bytes[ATTRIBUTES_AT] & ATTR_FOLDER) != 0;
}

}  // namespace host
