// A file system found, in one line for standard error.
#pragma once

#include <string>

#include "host/filesystem/find/file_system.h"

namespace host {

// Without the "quorvan: " prefix, e.g. "FAT16 at sector 64: 8 sectors a cluster, 512 root
// entries, 409,185 sectors from sector 63; inferred from the folders".
std::string FindingLine(const FileSystemFinding& finding);

}  // namespace host
