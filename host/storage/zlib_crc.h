// zlib's CRC-32 (that of GPT headers and of the serials a rebuild derives), with libz
// loaded the first time one is asked for: a scan never maps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/storage/storage_error.h"

namespace host {

uint32_t ZlibCrc32(const uint8_t* data, size_t size);

// Told why when libz cannot be loaded; the program then exits with status 1, since no
// CRC can be given. Set by the program before anything asks for one.
void OnZlibUnloadable(std::function<void(const ModuleError&)> tell);

}  // namespace host
