// FATs found inside another file system found: in the data area of a file system whose
// geometry is pinned down, where that file system's FAT gives the clusters to a file (a
// floppy image, a swap file), or has since reused the space. Such a FAT is no file system
// of the disk. Reads the disk only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"

namespace host {

enum class NestingKind : uint8_t {
    InsideFile,     // the FAT lies in a cluster of a file of the outer file system
    InReusedSpace,  // it lies in the outer one's data area, and clusters of its own extent are the outer one's files'
    InFreeSpace,    // it and its extent lie in clusters the outer one leaves free
};

struct FatNesting {
    NestingKind kind = NestingKind::InFreeSpace;
    size_t outer = 0;  // the index, among the findings, of the file system it lies in
    std::string file;  // InsideFile: the file's path there by its short names, "IMAGES/FLOPPY.IMG"
    uint32_t fileCluster = 0;  // InsideFile: the file's first cluster there
    uint32_t fileBytes = 0;    // InsideFile: its size
};

// For each of `findings`, the innermost other one (pinned down, with its merged FAT) whose
// data area holds its copy 1, and what lies there; empty where none does.
std::vector<std::optional<FatNesting>> FindNestings(DiskLayer& disk, const std::vector<FileSystemFinding>& findings);

}  // namespace host
