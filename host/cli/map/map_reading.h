// What the disk map shows beyond the run's notes, read from the disk once the file systems
// are known and before a rebuild writes: where each file system found lies inside another,
// and what the partition tables and the boot sectors hold.
#pragma once

#include <optional>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/find/nested_fat.h"
#include "host/filesystem/find/structure_survey.h"
#include "host/storage/disk_layer.h"

namespace host {

struct MapReading {
    std::vector<std::optional<FatNesting>> nestings;  // one per file system found
    std::vector<DiskStructure> structures;
};

// `findings`: the file systems found, with their merged FATs; none when not looked for.
MapReading ReadForMap(DiskLayer& disk, const std::vector<FileSystemFinding>* findings);

}  // namespace host
