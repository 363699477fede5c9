// Whole sectors, with the little-endian fields of on-disk structures, the signature that
// closes a boot sector, the boundaries partitions lie on and the fills that mark a sector wiped.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/bytes/little_endian.h"

namespace host {

using SectorBytes = std::array<uint8_t, 512>;

// The 55h AAh that closes a boot sector, a partition table or an FSInfo sector.
inline bool HasBootSignature(const uint8_t* s) { return s[510] == 0x55 && s[511] == 0xAA; }
inline bool HasBootSignature(const SectorBytes& s) { return HasBootSignature(s.data()); }
inline void PutBootSignature(SectorBytes& s) {
    s[510] = 0x55;
    s[511] = 0xAA;
}

// Where partitioning tools put a partition: on a 1 MiB boundary (today's tools), or on a
// track boundary of the DOS layout's 63 sectors a track.
constexpr uint64_t MIB_SECTORS = 2048;
constexpr uint64_t TRACK_SECTORS = 63;

// What DOS fdisk fills a new partition's first sectors with.
constexpr uint8_t FDISK_FILLER = 0xF6;

// The sector at `s` holds `byte` throughout: 0 for a blank one, FDISK_FILLER for fdisk's filler.
inline bool SectorFilledWith(const uint8_t* s, uint8_t byte) {
    return std::all_of(s, s + std::tuple_size_v<SectorBytes>, [byte](uint8_t b) { return b == byte; });
}

}  // namespace host
