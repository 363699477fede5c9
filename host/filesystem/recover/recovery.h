// The files of a file system found, copied out with their folders, long names, sizes and
// modification times, listed through The Sleuth Kit over the disk with the boot sector and
// the merged FAT laid over it, and read by their chains in the merged FAT. The disk is only
// read. A plan made before any copying says what each file will get; no cluster is written
// twice, so the bytes written never exceed the file system's data area.
#pragma once

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/output_folder.h"
#include "host/filesystem/recover/recovery_values.h"
#include "host/storage/disk_layer.h"

namespace host {

// Copies the files of `finding` (pinned down) into `top`/<fat1Lba>/.
Recovery RecoverFiles(DiskLayer& disk, const FileSystemFinding& finding, const OutputFolder& top,
                      const RecoveryOptions& options);

// The files of `finding` as the copying would see them, nothing written: each with its
// path on the file system, size, time and state (`written` 0).
Recovery ListFiles(DiskLayer& disk, const FileSystemFinding& finding, const RecoveryOptions& options);

}  // namespace host
