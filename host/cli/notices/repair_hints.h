// Hints after the report where its own words are terse, taken from the core's notes: a
// REPAIR refused for bad pairs (what TWINFIX does instead), an examination whose copy 2
// looks less like a FAT than copy 1 (TWINFIX would copy the worse over the better), and
// one whose copy 1 does not begin as a FAT does.
#pragma once

#include <string>
#include <vector>

#include "host/cli/watch/run_record.h"

namespace host {

// The lines to say once the run has ended with `exitCode`, without "quorvan: ".
std::vector<std::string> RepairHints(const RunRecord& record, int exitCode);

}  // namespace host
