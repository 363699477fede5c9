// What a disk map is drawn from: the core's notes, the program's facts, and what was
// worked out or read for the map.
#pragma once

#include <string>
#include <vector>

#include "host/cli/map/map_reading.h"
#include "host/cli/watch/run_facts.h"
#include "host/cli/watch/run_record.h"
#include "host/filesystem/find/file_system.h"

namespace host {

// What the map is drawn from.
struct DiskMapInput {
    const RunRecord& record;
    const RunFacts& facts;
    std::string date;  // when the run ended, as the heading gives it
    const std::vector<FileSystemFinding>* fileSystems = nullptr;  // none: not worked out
    const MapReading* reading = nullptr;  // none: the disk was not read for the map
};

}  // namespace host
