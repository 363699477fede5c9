// The parts of a file system's object in the JSON report that --recover and --list fill,
// and where it lies when inside another file system found.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/filesystem/find/nested_fat.h"
#include "host/filesystem/recover/recovery_values.h"

namespace host {

// The `recovery` object: the counts, the marked files, what was left out, every file.
nlohmann::ordered_json RecoveryJson(const Recovery& r, const std::string& folder);

// The `listing` object of --list.
nlohmann::ordered_json ListingJson(const Recovery& r);

// The `inside` object: {"kind": "file" | "reused_space" | "free_space", "file", "outer_fat1",
// "outer_type", "text"}.
nlohmann::ordered_json NestingJson(const FatNesting& nesting, const std::vector<FileSystemFinding>& findings);

}  // namespace host
