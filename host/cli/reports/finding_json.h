// A file system found, as the `filesystem` object of its FAT row in the JSON report.
#pragma once

#include <nlohmann/json.hpp>

#include "host/filesystem/find/file_system.h"

namespace host {

// Sectors as everywhere in the report; null geometry fields when it was not pinned down.
nlohmann::ordered_json FindingJson(const FileSystemFinding& finding);

}  // namespace host
