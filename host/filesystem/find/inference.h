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
// rows. `disk` is the disk the run examined (the storage stack, read only). `settled`: the
// geometries the user gives for FATs whose boot sector is gone.
std::vector<FileSystemFinding> FindFileSystems(DiskLayer& disk, const std::vector<platform::FatRowNote>& rows,
                                               const std::vector<SettledGeometry>& settled = {});

}  // namespace host
