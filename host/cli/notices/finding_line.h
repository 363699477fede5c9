// A file system found, in one line for standard error.
#pragma once

#include <string>
#include <utility>

#include "host/filesystem/find/file_system.h"

namespace host {

// Without the "quorvan: " prefix, e.g. "FAT16 at sector 64: 8 sectors a cluster, 512 root
// entries, 409,185 sectors from sector 63; inferred from the folders".
std::string FindingLine(const FileSystemFinding& finding);

// The line of a file system not pinned down, in two: up to the first clause of its reason
// ("FAT at sector 2,048: its file system cannot be pinned down: several geometries fit the
// FAT and the folders equally"), and what follows it after ": " (the reason's detail, its
// candidates, how to settle it), "" when nothing does.
std::pair<std::string, std::string> NotPinnedLine(const FileSystemFinding& finding);

}  // namespace host
