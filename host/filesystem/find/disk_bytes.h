// Whole sectors, with the little-endian fields of on-disk structures and the signature that
// closes a boot sector.
#pragma once

#include <array>
#include <cstdint>

#include "host/bytes/little_endian.h"

namespace host {

using SectorBytes = std::array<uint8_t, 512>;

// The 55h AAh that closes a boot sector, a partition table or an FSInfo sector.
inline bool HasBootSignature(const SectorBytes& s) { return s[510] == 0x55 && s[511] == 0xAA; }
inline void PutBootSignature(SectorBytes& s) {
    s[510] = 0x55;
    s[511] = 0xAA;
}

}  // namespace host
