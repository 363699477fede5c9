// What a recovery will write, worked out before anything is written: the folders of the
// file system walked with an explicit stack (as deep as they go, each folder once), each
// file's clusters from the merged FAT, and each cluster given to the first file or folder
// that reaches it, so that files sharing clusters with each other or with a folder are known
// as cross-linked before either is copied and a shared run is copied once.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/recovery_values.h"
#include "host/filesystem/recover/tsk_image.h"

namespace host {

constexpr size_t NO_INDEX = std::numeric_limits<size_t>::max();

struct PlannedFolder {
    size_t parent = NO_INDEX;  // NO_INDEX: the file system's root
    std::string name;          // safe, as it is to be made in its parent
    std::string path;          // on the file system, for what is said about it
    int64_t modified = 0;
    bool deleted = false;      // deleted, or inside a deleted folder: only in the .deleted tree
};

struct PlannedFile {
    size_t folder = 0;
    std::string name;  // safe
    std::string path;  // on the file system
    uint64_t size = 0;
    int64_t modified = 0;
    bool deleted = false;
    bool fromShortEntry = false;
    FileState state = FileState::Intact;
    std::vector<uint32_t> clusters;  // what it copies, in order: none another file took first
    uint64_t bytes = 0;              // what it will write
    uint64_t leftOut = 0;            // of its size, in clusters another file took first
    size_t crossLinkedWith = NO_INDEX;
    size_t crossLinkedFolder = NO_INDEX;  // the folder whose clusters its chain shares, where no file's
};

struct RecoveryPlan {
    std::vector<PlannedFolder> folders;  // in the order they are walked (parents first)
    std::vector<PlannedFile> files;      // grouped by folder, in the folders' order
    std::vector<LeftOut> leftOut;
    uint64_t bytes = 0;     // what the copying will write
    uint64_t leftOutBytes = 0;
    FileSystemUnread error;  // the root folder could not be listed
};

// The plan for the file system `finding` opened as `fs` over `disk`, which tells the
// sectors of its folders that could not be read.
RecoveryPlan PlanRecovery(const TskFileSystem& fs, const OverlayDisk& disk, const FileSystemFinding& finding,
                          const RecoveryOptions& options);

}  // namespace host
