// The C entry of quorvan-tsk.so, the module that holds the program's only use of The Sleuth
// Kit: its FAT reader over a disk the program reads for it. The program loads it with dlopen
// only when a run copies files out (--recover), so no other run maps libtsk and the network
// and crypto libraries it pulls in.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Raised whenever a field of the table or of an entry changes meaning or place.
constexpr uint32_t QUORVAN_TSK_TABLE_VERSION = 2;
constexpr const char* QUORVAN_TSK_ENTRY = "QuorvanTskModuleTable";
constexpr size_t QUORVAN_TSK_SHORT_ENTRY_BYTES = 32;

struct QuorvanTskFs;
struct QuorvanTskDir;

// Reads `size` bytes at `offset` of the disk into `buffer`: the bytes read, or -1.
typedef int64_t (*QuorvanTskRead)(void* context, uint64_t offset, void* buffer, size_t size);

enum QuorvanTskFileType : uint32_t { QUORVAN_TSK_OTHER = 0, QUORVAN_TSK_REGULAR = 1, QUORVAN_TSK_FOLDER = 2 };

// One entry of a folder: as The Sleuth Kit lists it, or (`raw` 1) a short entry of the
// folder's own bytes that it left out of its list, which then has no name of its own.
struct QuorvanTskEntry {
    const char* name;      // the reader's name (long name where there is one); "" for a raw entry
    uint64_t address;      // what opens it as a folder (openDir)
    uint8_t shortEntry[QUORVAN_TSK_SHORT_ENTRY_BYTES];  // its 32-byte short entry; zeros where unknown
    uint32_t firstCluster;  // FAT32: high word included
    uint32_t attributes;    // the short entry's attribute byte
    uint32_t type;          // a QuorvanTskFileType
    uint32_t unallocated;   // 1: the folder entry is deleted
    uint32_t raw;           // 1: read from the folder's bytes; the reader did not list it
    int64_t size;
    int64_t modified;       // seconds since 1970
};

struct QuorvanTskTable {
    uint32_t version;  // QUORVAN_TSK_TABLE_VERSION
    // Opens the FAT (12, 16 or 32) at byte `offset` of a disk of `byteSize` bytes read
    // through `read`; null with the reason in `error` (of `errorSize` bytes) when it cannot.
    QuorvanTskFs* (*openFs)(QuorvanTskRead read, void* context, uint64_t byteSize, uint64_t offset,
                            uint32_t fatBits, char* error, size_t errorSize);
    void (*closeFs)(QuorvanTskFs* fs);
    uint64_t (*rootAddress)(QuorvanTskFs* fs);
    // The folder's entries, read at once; null with the reason when it cannot be read.
    QuorvanTskDir* (*openDir)(QuorvanTskFs* fs, uint64_t address, char* error, size_t errorSize);
    size_t (*dirSize)(QuorvanTskDir* dir);
    // The entry at `index` (below dirSize), valid until the folder is closed.
    const QuorvanTskEntry* (*dirEntry)(QuorvanTskDir* dir, size_t index);
    void (*closeDir)(QuorvanTskDir* dir);
};

// The module's one exported function: its table when it speaks `version`, else null.
typedef const QuorvanTskTable* (*QuorvanTskEntryFunction)(uint32_t version);

}  // extern "C"
