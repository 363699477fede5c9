// Hints after the report where its own words are terse, taken from the core's notes: a
// REPAIR refused for bad pairs (what TWINFIX does instead, or, where copy 2's differing
// sectors hold fewer plausible entries than copy 1's, that TWINFIX would write them over
// copy 1 and --rebuild merges the copies), an examination whose copy 2
// looks less like a FAT than copy 1 (TWINFIX would copy the worse over the better), and
// one whose copy 1 does not begin as a FAT does.
#pragma once

#include <string>
#include <vector>

#include "host/cli/watch/run_record.h"
#include "host/storage/disk_layer.h"

namespace host {

// The lines to say once the run has ended with `exitCode`, without "quorvan: ". `disk`,
// the disk the run read (none: not known), is read for the copies' entries.
std::vector<std::string> RepairHints(const RunRecord& record, int exitCode, DiskLayer* disk = nullptr);

}  // namespace host
