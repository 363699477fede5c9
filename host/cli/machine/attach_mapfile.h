// --mapfile: ddrescue's mapfile of a disk's file read, checked against the file and laid
// into the disk's storage stack, or refused with the line that does not fit.
#pragma once

#include <string>

#include "host/storage/disk_stack.h"
#include "host/storage/mapfile_parse.h"

namespace host {

// Why `map` (read from `mapfile`) cannot be the map of `image` of `bytes` bytes, in one
// line; empty when it can.
std::string MapfileRefusal(const Mapfile& map, const std::string& mapfile, const std::string& image, uint64_t bytes);

// Reads `mapfile` and makes the sectors it leaves unread fail on `storage`; false with a
// one-line `error` when the file cannot be read or is refused. `note`: a line for standard
// error when the disk takes its size from the mapfile, else empty.
bool AttachMapfile(const std::string& mapfile, DiskStack& storage, std::string& error, std::string& note);

}  // namespace host
