// What the program knows of a run beside the core's notes (RunRecord): the disks as the
// command line attached them, and what the steps after the scan found and did. The JSON
// report, the map, the recovery and the rebuild read it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/rebuild/rebuild_report.h"
#include "host/filesystem/find/file_system.h"
#include "host/filesystem/find/nested_fat.h"
#include "host/filesystem/recover/recovery_values.h"
#include "host/pc/run_observer.h"
#include "host/storage/container_format.h"

namespace host {

// A disk as the command line attached it.
struct AttachedDisk {
    std::string path;
    uint64_t sectors = 0;     // whole 512-byte sectors, from the offset on
    bool chsGiven = false;    // --bios-chs gave the BIOS geometry
    uint64_t offset = 0;      // --offset: sectors of the file (or container) before the disk's sector 0
    ContainerFormat container = ContainerFormat::None;
};

// What --file-systems, --list and --recover made of one file system found.
struct FileSystemRun {
    std::optional<FatNesting> nesting;  // it lies inside another file system found
    std::optional<FileSystemFinding> inFile;  // inside a file: its file system found over that file
    std::optional<Recovery> listing;    // --list
    std::optional<Recovery> recovery;   // --recover, its file system pinned down
    std::optional<std::string> notRecovered;  // --recover, its file system not pinned down: why
};

// What the program knows of the run beside the core's notes.
struct RunFacts {
    std::vector<std::string> commandWords;  // the words the program split its command tail into
    std::vector<AttachedDisk> biosDisks;    // BIOS disks 1, 2, ...
    std::array<std::optional<AttachedDisk>, 4> ataDrives;  // PM, PS, SM, SS
    std::optional<std::string> kdheads;     // the KDHEADS value the program saw
    std::string undoJournal;                // empty: the run kept none
    bool deepScan = false;                  // --deep: the scan tests every sector
    // The file systems of the printed FAT rows, worked out once for --file-systems,
    // --recover and --rebuild, and drawn on the map; none: not looked for.
    std::optional<std::vector<FileSystemFinding>> foundFileSystems;
    // --file-systems, --list, --recover: what each of foundFileSystems came to, by its copy
    // 1's LBA; each is the `filesystem` object of its FAT row in the JSON report.
    std::map<uint64_t, FileSystemRun> fileSystemRuns;
    std::string recoverDir;                // --recover: the folder the files went into
    std::optional<RebuildReport> rebuild;  // --rebuild: what it wrote and why
    bool interrupted = false;
    int exitCode = 0;
};

// The disk the run took, as the command line attached it; null when none matches.
const AttachedDisk* DiskOf(const platform::RunNote& run, const RunFacts& facts);

}  // namespace host
