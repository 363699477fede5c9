// zlib's CRC-32 (that of GPT headers and of the serials a rebuild derives), with libz
// loaded the first time one is asked for: a scan never maps it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

uint32_t ZlibCrc32(const uint8_t* data, size_t size);

}  // namespace host
