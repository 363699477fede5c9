// The GUID partition table: what of it survives on a disk (either header with its entry
// array), and every sector of a whole one (protective MBR, primary and backup).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/filesystem/find/disk_bytes.h"
#include "host/storage/disk_layer.h"

namespace host {

using Guid = std::array<uint8_t, 16>;

constexpr size_t GPT_ENTRIES = 128;
constexpr uint64_t GPT_ARRAY_SECTORS = 32;  // 128 entries of 128 bytes

// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, "Microsoft basic data", in its on-disk byte order.
constexpr Guid BASIC_DATA_TYPE = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                  0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};

struct GptEntry {
    Guid type{};  // all zero: the slot is free
    Guid unique{};
    uint64_t first = 0;  // LBAs of its first and last sector
    uint64_t last = 0;
    std::array<uint8_t, 80> rest{};  // attributes and name, kept as they were
    bool Used() const { return type != Guid{}; }
};

struct GptTable {
    Guid disk{};
    uint64_t firstUsable = 0;
    uint64_t lastUsable = 0;
    std::array<GptEntry, GPT_ENTRIES> entries{};
};

// An empty table for a disk of `diskSectors`.
GptTable FreshGpt(uint64_t diskSectors, const Guid& disk);

// The table of the primary header at sector 1 with its entries, else of the backup header
// at the last sector; empty when neither passes its checksums or its usable sectors reach
// into the places of the headers and their arrays.
std::optional<GptTable> ReadGpt(DiskLayer& disk);

// Whether the sector at `lba` is a GPT header that passes its checksum, with its entry
// array passing its own.
bool HoldsGptHeader(DiskLayer& disk, uint64_t lba);

// Whether the disk shows it held a GPT: a protective MBR, or either header's signature.
bool ShowsGpt(const SectorBytes& sector0, DiskLayer& disk);

// Every sector of `table` on a disk of `diskSectors`, by LBA: the protective MBR, the
// primary header and entries, the backup entries and header.
std::vector<std::pair<uint64_t, SectorBytes>> GptSectors(const GptTable& table, uint64_t diskSectors);

}  // namespace host
