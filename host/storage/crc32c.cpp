/*
 * Computes the checksum byte by byte from a table built at compile time.
 */
#include "host/storage/crc32c.h"

#include <array>

namespace host {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // For i = 128, seven plain shifts leave 1 and the eighth yields 82F63B78h.
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> TABLE = MakeTable();

}  // namespace

uint32_t Crc32c(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    // Empty input gives 0.
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace host
