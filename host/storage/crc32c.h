// CRC-32C (Castagnoli, reflected polynomial 82F63B78h), the checksum of the undo journal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

uint32_t Crc32c(const uint8_t* data, size_t size);

}  // namespace host
