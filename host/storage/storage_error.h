// Why storage could not open, lock or make something, as values: what failed, the file
// it concerns, the system's errno and the numbers it cites. Only text that comes from
// outside this program (dlerror(), a container library's own message) is carried as
// text, in `detail`. host/cli words them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/storage/container_format.h"

namespace host {

// Why one of the program's modules (a shared object of its own) cannot be used.
enum class ModuleFailure : uint8_t {
    None,
    NoProgramPath,  // /proc/self/exe cannot be read, so the module's folder is unknown
    Missing,        // `name` is at none of `candidates`
    Unloadable,     // dlopen refused `file`: `detail` is dlerror()'s text (empty when it gave none)
    OtherVersion,   // `file` has no entry, or no table of the version this program speaks
};

struct ModuleError {
    ModuleFailure failure = ModuleFailure::None;
    std::string name;                     // the module's file name, "quorvan-tsk.so"
    std::string file;                     // the file it was loaded from, or its name
    std::vector<std::string> candidates;  // where it was looked for
    std::string detail;
};

enum class StorageFailure : uint8_t {
    None,
    System,             // a call on `path` failed with `errnum`
    NotADisk,           // `path` is no image file or block device: `mode` says what it is
    OtherSectorSize,    // `path` is a block device of `number`-byte logical sectors
    Replaced,           // `path` names another file than the one examined
    ReadOnlyDevice,     // `path` is a block device set read-only
    InUse,              // another program holds a lock on `path` (through `other` when not empty)
    SplitNotFirst,      // --format split names `path`, which begins no split raw set
    ContainerUnread,    // `path` is a container of `format` that no library here reads
    ContainerRefused,   // the library refused `path`: `detail` is its message
    ContainerModule,    // the container module cannot be loaded: `module` says why
    SegmentUnopened,    // the split raw segment `other` cannot be opened: `errnum`
    SegmentNotAFile,    // the split raw segment `other` is no regular file
    NoWholeSector,      // `path` holds `number` bytes, less than one sector
    OffsetBeyondEnd,    // --offset `number` lies at or beyond the end of `path`'s `limit` sectors
    ContainerReadOnly,  // `path` is a container of `format`, which is never written
    JournalUncreated,   // the undo journal `other` cannot be created: `errnum`
};

struct StorageError {
    StorageFailure failure = StorageFailure::None;
    std::string path;  // the disk's file, or the file the call concerned
    std::string other;  // a second file named: a lock's name, a segment, the undo journal
    int errnum = 0;
    mode_t mode = 0;
    uint64_t number = 0;
    uint64_t limit = 0;
    ContainerFormat format = ContainerFormat::None;
    bool detected = false;  // the container's format was read from its content, not given
    std::string detail;
    ModuleError module;

    bool Any() const { return failure != StorageFailure::None; }
};

// A failure of `failure` on `path`, the rest of its fields still to fill.
StorageError Failed(StorageFailure failure, const std::string& path);
// The failure of a system call on `path`, with errno as it stands.
StorageError SystemError(const std::string& path);

}  // namespace host
