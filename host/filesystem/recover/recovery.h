// The files of a file system found, copied out with their folders, long names, sizes and
// modification times, read through The Sleuth Kit over the disk with the boot sector and
// the merged FAT laid over it. The disk is only read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/output_folder.h"
#include "host/storage/disk_layer.h"

namespace host {

enum class FileState : uint8_t {
    Intact,
    ThroughDisputedEntry,  // its chain runs through an entry where the copies disagreed
    ChainBroken,           // the chain leads out of range, into free space or in a loop
    Truncated,             // the chain ends before the size does
    Unreadable,            // sectors of it could not be read: zeros in their place
};

const char* FileStateName(FileState state);  // "intact", "through a disputed FAT entry", ...

struct RecoveredFile {
    std::string path;  // where it went, under the --recover folder ("2052/Docs/a.txt")
    uint64_t size = 0;     // as its folder entry states
    uint64_t written = 0;  // bytes written
    FileState state = FileState::Intact;
    bool deleted = false;
    std::string error;     // why it could not be written; empty when it was
};

struct Recovery {
    uint64_t fat1Lba = 0;
    std::vector<RecoveredFile> files;
    uint32_t folders = 0;
    uint64_t bytes = 0;
    uint32_t marked = 0;   // files not intact
    uint32_t failed = 0;   // files or folders that could not be written
    std::string error;     // the file system could not be opened; nothing was copied
};

struct RecoveryOptions {
    bool deleted = false;  // deleted entries whose clusters are still free, into <LBA>.deleted/
    // Called as the copying goes on: files and bytes done so far.
    std::function<void(uint64_t files, uint64_t bytes)> progress;
    // A FAT inside another file system found: its files into <LBA>.inside/, every one marked.
    bool inside = false;
};

// Copies the files of `finding` (pinned down) into `top`/<fat1Lba>/ (<fat1Lba>.inside/).
Recovery RecoverFiles(DiskLayer& disk, const FileSystemFinding& finding, const OutputFolder& top,
                      const RecoveryOptions& options);

}  // namespace host
