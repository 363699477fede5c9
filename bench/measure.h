// Timed runs of the whole-disk scan on a virtual PC and of the bare host reads it
// causes, with the memory each run adds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/storage/disk_image.h"

namespace bench {

struct RunFigures {
    double wallMs = 0;
    double userMs = 0;
    double systemMs = 0;
    uint64_t diskInterrupts = 0;
    uint64_t readCalls = 0;
    uint64_t readBytes = 0;
    long rssBeforeKiB = 0;  // resident set as the timed part began
    long growthKiB = 0;     // its peak during the timed part, less rssBeforeKiB
};

struct ScanResult {
    RunFigures figures;
    std::string output;
    int exitCode = -1;
};

// Scans `path` as BIOS disk 1 on a fresh virtual PC; with `trace`, records every host read
// (of a raw image: a container's reads are its library's).
ScanResult RunScan(const std::string& path, std::vector<host::DiskRead>* trace = nullptr);

// The reads of `trace` again, as a bare loop of pread on `path`.
RunFigures RunFloor(const std::string& path, const std::vector<host::DiskRead>& trace);

// The process's peak resident set so far (getrusage).
long MaxRssKiB();

}  // namespace bench
