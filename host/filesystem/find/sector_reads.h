// Reads of a disk that may have bad sectors, for the evidence: a long stretch read at once,
// and where that fails each sector alone, so that one unreadable sector costs only itself.
#pragma once

#include <cstdint>

#include "host/storage/disk_layer.h"

namespace host {

// `count` sectors from `lba` into `out`, an unreadable one as zeros; the index of the first
// that could not be read, `count` when all could.
uint32_t ReadReadable(DiskLayer& disk, uint64_t lba, uint32_t count, uint8_t* out);

}  // namespace host
