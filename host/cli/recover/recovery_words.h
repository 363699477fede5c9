// What --recover says about one file system's copying: the lines on standard error and the
// `recovery` object of the JSON report, both counted from the same files.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/recovery.h"

namespace host {

// The summary, then the marked files (the first ten) and what was left out (the first ten).
std::vector<std::string> RecoveryLines(const FileSystemFinding& f, const Recovery& r, const std::string& folder);

nlohmann::ordered_json RecoveryJson(const Recovery& r, const std::string& folder);

// --list: a line for each file (path, size, time, state), then the count.
std::vector<std::string> ListingLines(const FileSystemFinding& f, const Recovery& r);
nlohmann::ordered_json ListingJson(const Recovery& r);

}  // namespace host
