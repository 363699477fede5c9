// A FAT found inside another file system found, in words.
#pragma once

#include <string>
#include <vector>

#include "host/filesystem/find/nested_fat.h"

namespace host {

// "inside IMAGES/FLOPPY.IMG of the FAT32 at sector 2,080", "in reused space of the FAT16 at
// sector 64", "in free space of ...": the outer file system named by its FAT's copy 1.
std::string NestingText(const FatNesting& nesting, const std::vector<FileSystemFinding>& findings);

// The folder under --recover that the files of the FAT at `fat1Lba` go into: "<LBA>", or
// "<LBA>.inside" for a FAT inside another file system.
std::string RecoveryFolderName(uint64_t fat1Lba, bool inside);

}  // namespace host
