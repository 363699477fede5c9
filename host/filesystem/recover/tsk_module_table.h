// The C entry of quorvan-tsk.so, the module that holds the program's only use of The Sleuth
// Kit: its FAT reader over a disk the program reads for it. The program loads it with dlopen
// only when a run copies files out (--recover), so no other run maps libtsk and the network
// and crypto libraries it pulls in.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Raised whenever a field of the table or of an entry changes meaning or place.
constexpr uint32_t QUORVAN_TSK_TABLE_VERSION = 1;
constexpr const char* QUORVAN_TSK_ENTRY = "QuorvanTskModuleTable";

struct QuorvanTskFs;
struct QuorvanTskDir;
struct QuorvanTskFile;

// Reads `size` bytes at `offset` of the disk into `buffer`: the bytes read, or -1.
typedef int64_t (*QuorvanTskRead)(void* context, uint64_t offset, void* buffer, size_t size);

enum QuorvanTskFileType : uint32_t { QUORVAN_TSK_OTHER = 0, QUORVAN_TSK_REGULAR = 1, QUORVAN_TSK_FOLDER = 2 };

// One entry of a folder.
struct QuorvanTskEntry {
    const char* name;      // valid until the file is closed
    uint64_t nameAddress;  // the number its folder entry is known by
    uint64_t address;      // the number of what it names (a folder: to open it)
    uint32_t type;         // a QuorvanTskFileType
    uint32_t unallocated;  // 1: the folder entry is deleted
    int64_t size;
    int64_t modified;      // seconds since 1970
};

struct QuorvanTskTable {
    uint32_t version;  // QUORVAN_TSK_TABLE_VERSION
    // Opens the FAT (12, 16 or 32) at byte `offset` of a disk of `byteSize` bytes read
    // through `read`; null with the reason in `error` (of `errorSize` bytes) when it cannot.
    QuorvanTskFs* (*openFs)(QuorvanTskRead read, void* context, uint64_t byteSize, uint64_t offset,
                            uint32_t fatBits, char* error, size_t errorSize);
    void (*closeFs)(QuorvanTskFs* fs);
    uint64_t (*rootAddress)(QuorvanTskFs* fs);
    QuorvanTskDir* (*openDir)(QuorvanTskFs* fs, uint64_t address, char* error, size_t errorSize);
    size_t (*dirSize)(QuorvanTskDir* dir);
    // The entry at `index`, filled in `entry`; null where the entry cannot be read.
    QuorvanTskFile* (*dirEntry)(QuorvanTskDir* dir, size_t index, QuorvanTskEntry* entry);
    // Reads the file's bytes at `offset`: how many were read, 0 or less at its end or a fault.
    int64_t (*readFile)(QuorvanTskFile* file, uint64_t offset, void* buffer, size_t size);
    void (*closeFile)(QuorvanTskFile* file);
    void (*closeDir)(QuorvanTskDir* dir);
};

// The module's one exported function: its table when it speaks `version`, else null.
typedef const QuorvanTskTable* (*QuorvanTskEntryFunction)(uint32_t version);

}  // extern "C"
