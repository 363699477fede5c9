// What survives of a disk's partition tables, taken as facts: a valid MBR's entries, the
// logical drives of an intact EBR chain (found through the MBR's extended entry, or,
// where the MBR is gone, just before the file systems found), and a GPT's entries from
// either of its halves.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/gpt_table.h"
#include "host/filesystem/find/mbr_table.h"
#include "host/storage/disk_layer.h"

namespace host {

enum class EntrySource : uint8_t { Mbr, Ebr, Gpt };

struct SurvivingEntry {
    uint64_t start = 0;  // absolute LBAs
    uint64_t sectors = 0;
    uint8_t mbrType = 0;  // of an MBR or EBR entry
    Guid gptType{};       // of a GPT entry
    EntrySource source = EntrySource::Mbr;
    uint64_t End() const { return start + sectors; }
};

// One EBR of a chain: where it lies and the logical drive it holds (absolute LBAs).
struct EbrLink {
    uint64_t lba = 0;
    SectorBytes bytes{};
    uint64_t logicalStart = 0;
    uint64_t logicalSectors = 0;
    uint8_t logicalType = 0;
};

struct SurvivingLayout {
    bool mbrValid = false;
    std::optional<MbrEntry> extended;  // the extended partition, from the MBR or its chain
    bool extendedFromMbr = false;
    std::vector<EbrLink> chain;        // its EBRs in chain order: not ours to write over
    std::optional<GptTable> gpt;
    bool showsGpt = false;
    std::vector<SurvivingEntry> entries;  // every partition they hold, extended ones aside
};

// Reads the tables on `disk`; `fatStarts` are the starts of the FAT file systems found,
// before which an EBR is looked for where the MBR is gone.
SurvivingLayout ReadSurvivingLayout(DiskLayer& disk, const std::vector<uint64_t>& fatStarts);

// The EBR chain of the extended partition at `start` (its first EBR there), as far as it
// holds together: each EBR signed, its logical drive inside the extended partition after
// it, its link to the next further on.
std::vector<EbrLink> ReadEbrChain(DiskLayer& disk, uint64_t start, uint64_t sectors);

}  // namespace host
