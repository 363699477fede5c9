// quorvan-tsk.so: The Sleuth Kit's FAT reader behind the table of tsk_module_table.h.
#include <tsk/libtsk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/bytes/little_endian.h"
#include "host/filesystem/find/boot_sector_fields.h"
#include "host/filesystem/find/folder_entries.h"
#include "host/filesystem/recover/tsk_module_table.h"

struct QuorvanTskFs {
    TSK_IMG_INFO info;  // first: The Sleuth Kit treats a pointer to this struct as its own
    QuorvanTskRead read;
    void* context;
    uint64_t byteSize;
    TSK_IMG_INFO* img;
    TSK_FS_INFO* fs;
    uint64_t firstEntrySector;  // the first sector after the FATs, where entry numbers start
};

struct QuorvanTskDir {
    std::vector<QuorvanTskEntry> entries;
    std::vector<std::string> names;  // each entry's name points into these
};

namespace {

constexpr size_t SECTOR = 512, ENTRY = QUORVAN_TSK_SHORT_ENTRY_BYTES, ENTRIES_PER_SECTOR = SECTOR / ENTRY;
constexpr uint64_t FIRST_ENTRY_NUMBER = 3;  // The Sleuth Kit's number of the first entry after the FATs
constexpr uint8_t PIECE_NUMBER = 0x1F, LAST_PIECE_MARK = 0x40;  // in a long-name piece's first byte: its number, the last one's mark

// Copies the library's text before the reset clears it, cutting it to fit the buffer. The reset
// happens even without a buffer, so an old error cannot show up in a later call.
void SetError(char* error, size_t errorSize, const char* fallback) {
    const char* text = tsk_error_get();
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", text != nullptr ? text : fallback);
    tsk_error_reset();
}

ssize_t ReadImage(TSK_IMG_INFO* img, TSK_OFF_T offset, char* buffer, size_t size) {
    const QuorvanTskFs& fs = *reinterpret_cast<QuorvanTskFs*>(img);
    // A read that starts outside the image fails, while one that runs over its end is shortened:
    // with 1000 bytes, a read of 512 at 900 becomes one of 100. The sign is tested first because
    // the casts below need an offset that is not negative.
    if (offset < 0 || static_cast<uint64_t>(offset) >= fs.byteSize) return -1;
    if (size > fs.byteSize - static_cast<uint64_t>(offset)) size = static_cast<size_t>(fs.byteSize - static_cast<uint64_t>(offset));
    return static_cast<ssize_t>(fs.read(fs.context, static_cast<uint64_t>(offset), buffer, size));
}

void CloseImage(TSK_IMG_INFO*) {}  // the struct is ours, freed by CloseFs
void DescribeImage(TSK_IMG_INFO*, FILE*) {}

TSK_FS_TYPE_ENUM TskType(uint32_t fatBits) {
    switch (fatBits) {
        case 12: return TSK_FS_TYPE_FAT12;
        case 16: return TSK_FS_TYPE_FAT16;
        case 32: return TSK_FS_TYPE_FAT32;
        // Any other width leaves the choice among the FAT types to the library.
        default: return TSK_FS_TYPE_FAT_DETECT;
    }
}

// Where The Sleuth Kit starts numbering entries: the sector after the last FAT copy, as the
// boot sector it opened states it.
uint64_t FirstEntrySector(TSK_FS_INFO* fs) {
    uint8_t boot[SECTOR];
    if (tsk_fs_read(fs, 0, reinterpret_cast<char*>(boot), sizeof boot) != static_cast<ssize_t>(sizeof boot)) return 0;
    return host::Get16(boot + host::boot_field::RESERVED_SECTORS) +
           uint64_t{boot[host::boot_field::FAT_COUNT]} * host::boot_field::FatSectors(boot);
}

// Also takes a handle that OpenFs filled only in part. The file system goes first because it reads
// through the image, and the struct goes last because the image lives inside it.
void CloseFs(QuorvanTskFs* fs) {
    if (fs == nullptr) return;
    if (fs->fs != nullptr) tsk_fs_close(fs->fs);
    if (fs->img != nullptr) tsk_img_close(fs->img);
    delete fs;
}

QuorvanTskFs* OpenFs(QuorvanTskRead read, void* context, uint64_t byteSize, uint64_t offset, uint32_t fatBits,
                     char* error, size_t errorSize) {
    auto fs = std::make_unique<QuorvanTskFs>();
    fs->info = TSK_IMG_INFO{};
    fs->read = read;
    fs->context = context;
    fs->byteSize = byteSize;
    fs->img = tsk_img_open_external(fs.get(), static_cast<TSK_OFF_T>(byteSize), 512, ReadImage, CloseImage,
                                    DescribeImage);
    if (fs->img == nullptr) return SetError(error, errorSize, "no image"), nullptr;
    fs->fs = tsk_fs_open_img(fs->img, static_cast<TSK_OFF_T>(offset), TskType(fatBits));
    if (fs->fs == nullptr) {
        SetError(error, errorSize, "not a FAT file system");
        CloseFs(fs.release());
        return nullptr;
    }
    fs->firstEntrySector = FirstEntrySector(fs->fs);
    return fs.release();
}

uint64_t RootAddress(QuorvanTskFs* fs) { return fs->fs->root_inum; }

TSK_WALK_RET_ENUM NoteSector(TSK_FS_FILE*, TSK_OFF_T, TSK_DADDR_T address, char*, size_t, TSK_FS_BLOCK_FLAG_ENUM,
                             void* sectors) {
    static_cast<std::vector<TSK_DADDR_T>*>(sectors)->push_back(address);
    return TSK_WALK_CONT;
}

// The short entries of the folder's own sectors by the number The Sleuth Kit gives each.
struct ShortEntries {
    std::unordered_map<uint64_t, std::vector<uint8_t>> byNumber;
    std::vector<uint64_t> inOrder;  // up to the first end mark
    std::unordered_map<uint64_t, uint64_t> before;  // each entry's number: the number of the slot before it
};

ShortEntries ReadShortEntries(QuorvanTskFs& fs, uint64_t address) {
    ShortEntries found;
    TSK_FS_FILE* folder = tsk_fs_file_open_meta(fs.fs, nullptr, address);
    if (folder == nullptr) return tsk_error_reset(), found;
    std::vector<TSK_DADDR_T> sectors;
    if (tsk_fs_file_walk(folder, static_cast<TSK_FS_FILE_WALK_FLAG_ENUM>(TSK_FS_FILE_WALK_FLAG_AONLY), NoteSector,
                         &sectors) != 0)
        tsk_error_reset();
    tsk_fs_file_close(folder);
    bool ended = false;
    uint64_t previous = 0;
    bool first = true;
    for (const TSK_DADDR_T sector : sectors) {
        uint8_t bytes[SECTOR];
        if (sector < fs.firstEntrySector ||
            tsk_fs_read(fs.fs, static_cast<TSK_OFF_T>(sector * SECTOR), reinterpret_cast<char*>(bytes), SECTOR) !=
                static_cast<ssize_t>(SECTOR)) {
            tsk_error_reset();
            continue;
        }
        for (size_t slot = 0; slot < ENTRIES_PER_SECTOR; ++slot) {
            const uint8_t* e = bytes + slot * ENTRY;
            const uint64_t number = (sector - fs.firstEntrySector) * ENTRIES_PER_SECTOR + FIRST_ENTRY_NUMBER + slot;
            found.byNumber.emplace(number, std::vector<uint8_t>(e, e + ENTRY));
            if (!first) found.before.emplace(number, previous);
            first = false;
            previous = number;
            ended = ended || e[0] == 0;
            if (!ended) found.inOrder.push_back(number);
        }
    }
    return found;
}

uint8_t ShortNameChecksum(const uint8_t* e) {
    uint8_t sum = 0;
    for (size_t i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

// Whether `name` is the short name of `e` as The Sleuth Kit spells it: its 8.3 letters in any
// case, each byte beyond ASCII as '^'.
bool IsShortNameSpelling(const std::string& name, const uint8_t* e) {
    std::string spelt;
    for (size_t i = 0; i < 8 && e[i] != ' '; ++i) spelt += static_cast<char>(e[i]);
    if (e[8] != ' ') spelt += '.';
    for (size_t i = 8; i < 11 && e[i] != ' '; ++i) spelt += static_cast<char>(e[i]);
    if (spelt.size() != name.size()) return false;
    for (size_t i = 0; i < spelt.size(); ++i) {
        const unsigned char want = static_cast<unsigned char>(spelt[i]), got = static_cast<unsigned char>(name[i]);
        if (want >= 0x80 ? got != '^' : std::tolower(want) != std::tolower(got)) return false;
    }
    return true;
}

// Whether the reader's `name` for the short entry `number` is its own: its short name, or a
// whole long name right before it: pieces 1, 2, ... up to the one marked last, each with the
// entry's checksum. The Sleuth Kit hands a long name whose own short entry was lost (zeros)
// to the next short entry, whatever its checksum says, and gives the pieces left of a long
// name whose first pieces were lost as if they were all of it.
bool NameIsItsOwn(const std::string& name, const ShortEntries& shorts, uint64_t number) {
    const uint8_t* e = shorts.byNumber.at(number).data();
    // A deleted entry's first letter is gone, and with it what its long name's checksum was of.
    if (e[0] == host::DELETED_ENTRY || IsShortNameSpelling(name, e)) return true;
    const uint8_t checksum = ShortNameChecksum(e);
    for (uint32_t piece = 1; piece <= PIECE_NUMBER; ++piece) {
        const auto before = shorts.before.find(number);
        if (before == shorts.before.end()) return false;
        const uint8_t* p = shorts.byNumber.at(before->second).data();
        if (!host::IsLongNamePiece(p) || p[13] != checksum || (p[0] & PIECE_NUMBER) != piece) return false;
        if ((p[0] & LAST_PIECE_MARK) != 0) return true;
        number = before->second;
    }
    return false;
}

// A short entry that names a file or a folder (not a long-name piece, the label, "." or "..").
bool NamesSomething(const uint8_t* e) {
    return e[0] != 0 && e[0] != host::DELETED_ENTRY && !host::IsLongNamePiece(e) && !host::IsVolumeLabel(e) &&
           !host::IsDotEntry(e);
}

// The modification time of a short entry as The Sleuth Kit gives it (local time).
int64_t EntryTime(const uint8_t* e) {
    const uint32_t time = host::Get16(e + host::TIME_AT), date = host::Get16(e + host::DATE_AT);
    if (date == 0) return 0;
    std::tm tm{};
    tm.tm_sec = static_cast<int>((time & 0x1F) * 2);
    tm.tm_min = static_cast<int>(time >> 5 & 0x3F);
    tm.tm_hour = static_cast<int>(time >> 11);
    tm.tm_mday = static_cast<int>(date & 0x1F);
    tm.tm_mon = static_cast<int>((date >> 5 & 0x0F)) - 1;
    tm.tm_year = static_cast<int>(date >> 9) + 80;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

void FillFromShortEntry(QuorvanTskEntry& entry, const std::vector<uint8_t>& e, bool fat32) {
    std::memcpy(entry.shortEntry, e.data(), ENTRY);
    entry.firstCluster = host::EntryFirstCluster(e.data(), fat32);
    entry.attributes = e[11];
}

QuorvanTskDir* OpenDir(QuorvanTskFs* fs, uint64_t address, char* error, size_t errorSize) {
    TSK_FS_DIR* dir = tsk_fs_dir_open_meta(fs->fs, address);
    if (dir == nullptr) return SetError(error, errorSize, "the folder cannot be read"), nullptr;
    const bool fat32 = fs->fs->ftype == TSK_FS_TYPE_FAT32;
    const ShortEntries shorts = ReadShortEntries(*fs, address);
    auto out = std::make_unique<QuorvanTskDir>();
    std::unordered_map<uint64_t, bool> listed;
    std::vector<uint64_t> strays;  // listed under a long name not their own (past an end mark, too)
    for (size_t i = 0; i < tsk_fs_dir_getsize(dir); ++i) {
        TSK_FS_FILE* file = tsk_fs_dir_get(dir, i);
        if (file == nullptr) {
            tsk_error_reset();
            continue;
        }
        if (file->name != nullptr && file->meta != nullptr && file->name->name != nullptr) {
            QuorvanTskEntry entry{};
            out->names.emplace_back(file->name->name);
            entry.address = file->meta->addr;
            entry.type = file->meta->type == TSK_FS_META_TYPE_REG   ? QUORVAN_TSK_REGULAR
                         : file->meta->type == TSK_FS_META_TYPE_DIR ? QUORVAN_TSK_FOLDER
                                                                    : QUORVAN_TSK_OTHER;
            entry.unallocated = (file->name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0 ? 1 : 0;
            entry.size = file->meta->size;
            entry.modified = file->meta->mtime;
            const auto raw = shorts.byNumber.find(file->name->meta_addr);
            if (raw != shorts.byNumber.end()) FillFromShortEntry(entry, raw->second, fat32);
            else if (entry.type != QUORVAN_TSK_OTHER) entry.type = QUORVAN_TSK_OTHER;  // no entry of the folder
            // A name that is not the entry's own: left to the loop below, as an entry the reader did not list.
            const bool ownName = raw == shorts.byNumber.end() || NameIsItsOwn(file->name->name, shorts, raw->first);
            if (ownName) {
                listed[file->name->meta_addr] = true;
                out->entries.push_back(entry);
            } else {
                out->names.pop_back();
                strays.push_back(raw->first);
            }
        }
        tsk_fs_file_close(file);
    }
    tsk_fs_dir_close(dir);
    std::vector<uint64_t> unlisted = shorts.inOrder;
    for (const uint64_t number : strays)
        if (std::find(unlisted.begin(), unlisted.end(), number) == unlisted.end()) unlisted.push_back(number);
    for (const uint64_t number : unlisted) {
        const std::vector<uint8_t>& e = shorts.byNumber.at(number);
        if (listed.count(number) != 0 || !NamesSomething(e.data())) continue;
        QuorvanTskEntry entry{};
        out->names.emplace_back();
        FillFromShortEntry(entry, e, fat32);
        entry.address = number;
        entry.type = (e[host::ATTRIBUTES_AT] & host::ATTR_FOLDER) != 0 ? QUORVAN_TSK_FOLDER : QUORVAN_TSK_REGULAR;
        entry.raw = 1;
        entry.size = host::EntrySize(e.data());
        entry.modified = EntryTime(e.data());
        out->entries.push_back(entry);
    }
    for (size_t i = 0; i < out->entries.size(); ++i) out->entries[i].name = out->names[i].c_str();
    return out.release();
}

size_t DirSize(QuorvanTskDir* dir) { return dir->entries.size(); }

const QuorvanTskEntry* DirEntry(QuorvanTskDir* dir, size_t index) { return &dir->entries.at(index); }

void CloseDir(QuorvanTskDir* dir) { delete dir; }

constexpr QuorvanTskTable TABLE = {QUORVAN_TSK_TABLE_VERSION, OpenFs, CloseFs, RootAddress, OpenDir, DirSize,
                                   DirEntry, CloseDir};

}  // namespace

// The C linkage keeps the symbol's name plain, so a loader can look it up. A host that asks for
// another table version gets null instead of a table whose layout it would misread.
extern "C" __attribute__((visibility("default"))) const QuorvanTskTable* QuorvanTskModuleTable(uint32_t version) {
    return version == QUORVAN_TSK_TABLE_VERSION ? &TABLE : nullptr;
}
