// The C entry of quorvan-containers.so, the module that holds the program's use of the
// container libraries. The program loads it with dlopen only when a disk's file is a
// container, so a run on a raw image or a device maps none of them.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

// Raised whenever a field of the table changes meaning or place.
constexpr uint32_t QUORVAN_CONTAINER_TABLE_VERSION = 1;
constexpr const char* QUORVAN_CONTAINER_ENTRY = "QuorvanContainerModuleTable";

struct QuorvanContainer;

// Called once for every file the library reads for the container, in order.
typedef void (*QuorvanContainerFile)(void* context, const char* path);

struct QuorvanContainerTable {
    uint32_t version;  // QUORVAN_CONTAINER_TABLE_VERSION
    // Opens `path` of `format` (a host::ContainerFormat) read-only: its size in `sectors`;
    // null with the library's reason in `error` (empty for a format no library reads).
    QuorvanContainer* (*open)(uint32_t format, const char* path, uint64_t* sectors, QuorvanContainerFile file,
                              void* context, char* error, size_t errorSize);
    // Reads `count` whole sectors from `lba`: 1 when all were read, else 0.
    int (*read)(QuorvanContainer* container, uint64_t lba, uint32_t count, uint8_t* out);
    void (*close)(QuorvanContainer* container);
};

// The module's one exported function: its table when it speaks `version`, else null.
typedef const QuorvanContainerTable* (*QuorvanContainerEntryFunction)(uint32_t version);

}  // extern "C"
