// Split raw sets: the segments NAME.001, NAME.002, ... of one raw disk, end to end,
// read as one read-only layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/storage/disk_layer.h"
#include "host/storage/storage_error.h"

namespace host {

// The segments of the split raw set that `path` begins (NAME.001 with a NAME.002
// beside it), in order; empty when `path` is no such first segment.
std::vector<std::string> SplitRawSegments(const std::string& path);
// The set read as one disk; nullptr, with the segment that cannot be read in `error`.
std::unique_ptr<DiskLayer> OpenSplitRaw(const std::vector<std::string>& segments, StorageError& error);

}  // namespace host
