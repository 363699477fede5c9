// What file system each FAT the run found belongs to: its geometry from a boot sector that
// still matches (or FAT32's backup), else inferred from the FAT and the folders and checked
// against the disk; and one FAT merged from its two copies. Reads the disk only.
#pragma once

#include <string>
#include <vector>

#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/file_system.h"
#include "host/storage/disk_layer.h"
#include "platform/platform.h"

namespace host {

// One finding per distinct FAT row of `rows` that has a second copy, in the order of the
// rows. `disk` is the disk the run examined (the storage stack, read only).
std::vector<FileSystemFinding> FindFileSystems(DiskLayer& disk, const std::vector<platform::FatRowNote>& rows);

// The finding in one line for standard error (without the "quorvan: " prefix), e.g.
// "FAT16 at sector 64: 8 sectors a cluster, 512 root entries, 409,185 sectors from sector 63;
// inferred from the folders".
std::string FindingLine(const FileSystemFinding& finding);

const char* SourceName(GeometrySource source);  // "boot sector", "backup boot sector", "inferred"

}  // namespace host
