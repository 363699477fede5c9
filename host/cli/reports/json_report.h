// The machine-readable report of a run (--json FILE): built from what the core noted and
// what the command line attached, never from the printed table. Its layout is versioned
// by "format" and documented in the README.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/watch/run_record.h"
#include "host/filesystem/find/file_system.h"
#include "host/storage/container_format.h"

namespace host {

constexpr int JSON_FORMAT = 2;

// A disk as the command line attached it.
struct AttachedDisk {
    std::string path;
    uint64_t sectors = 0;     // whole 512-byte sectors, from the offset on
    bool chsGiven = false;    // --bios-chs gave the BIOS geometry
    uint64_t offset = 0;      // --offset: sectors of the file (or container) before the disk's sector 0
    ContainerFormat container = ContainerFormat::None;
};

// What the program knows of the run beside the core's notes.
struct RunFacts {
    std::vector<std::string> commandWords;  // the words the program split its command tail into
    std::vector<AttachedDisk> biosDisks;    // BIOS disks 1, 2, ...
    std::array<std::optional<AttachedDisk>, 4> ataDrives;  // PM, PS, SM, SS
    std::optional<std::string> kdheads;     // the KDHEADS value the program saw
    std::string undoJournal;                // empty: the run kept none
    bool deepScan = false;                  // --deep: the scan tests every sector
    // --file-systems, --recover: the `filesystem` object of each FAT row, by its copy 1's LBA
    std::map<uint64_t, nlohmann::ordered_json> fileSystems;
    std::optional<nlohmann::ordered_json> rebuild;  // --rebuild: what it wrote and why
    // The file systems of the printed FAT rows, worked out once for --file-systems,
    // --recover and --rebuild, and drawn on the map; none: not looked for.
    std::optional<std::vector<FileSystemFinding>> foundFileSystems;
    bool interrupted = false;
    int exitCode = 0;
};

// The disk the run took, as the command line attached it; null when none matches.
const AttachedDisk* DiskOf(const platform::RunNote& run, const RunFacts& facts);

nlohmann::ordered_json JsonReport(const RunRecord& record, const RunFacts& facts);

}  // namespace host
