// A file system found, as the `filesystem` object of its FAT row in the JSON report.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/cli/watch/run_facts.h"

namespace host {

// Sectors as everywhere in the report; null geometry fields when it was not pinned down.
nlohmann::ordered_json FindingJson(const FileSystemFinding& finding);

// The whole object: the finding, where it lies (`inside`), then what --list and --recover
// made of it; `findings` are all those of the run, which `run.nesting` indexes.
nlohmann::ordered_json FileSystemJson(const FileSystemFinding& finding, const FileSystemRun& run,
                                      const std::vector<FileSystemFinding>& findings, const std::string& recoverDir);

}  // namespace host
