// What --recover and --list say about one file system's files on standard error, counted
// as the JSON report counts them (CountFiles).
#pragma once

#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"
#include "host/filesystem/recover/recovery.h"

namespace host {

// The summary, then the marked files (the first ten) and what was left out (the first ten).
std::vector<std::string> RecoveryLines(const FileSystemFinding& f, const Recovery& r, const std::string& folder);

// --list: a line for each file (path, size, time, state), then the count.
std::vector<std::string> ListingLines(const FileSystemFinding& f, const Recovery& r);

}  // namespace host
