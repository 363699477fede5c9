/*
 * Decodes, checks and builds the four-slot partition table of an MBR in a sector buffer.
 * IsProtectiveMbr and IsValidMbr require the boot signature before they look at the entries
 * ReadMbrEntries decodes. PutMbrEntry changes one slot of the caller's sector and derives the CHS
 * fields from the LBAs, while ProtectiveMbr fills a fresh sector with fixed ones. No state is kept
 * between calls.
 */
#include "host/filesystem/find/mbr_table.h"

#include <algorithm>

namespace host {

namespace {

constexpr size_t TABLE_AT = 446;
constexpr size_t ENTRY_BYTES = 16;
constexpr uint32_t SMALL_FAT16 = 65536;  // sectors: 32 MiB, the limit of type 04h
constexpr uint32_t MAX_CYLINDER = 1023;

uint8_t* EntryAt(SectorBytes& s, size_t slot) { return &s[TABLE_AT + slot * ENTRY_BYTES]; }

// Cylinder, head and sector of `lba` in the three bytes of an entry.
void PutChs(uint8_t* at, uint64_t lba, const ChsGeometry& chs) {
    // With 16 heads and 63 sectors per track a cylinder has 1008 sectors, so LBA 2048 becomes
    // cylinder 2, head 0, sector 33; sectors count from 1.
    const uint64_t perCylinder = uint64_t{chs.heads} * chs.sectorsPerTrack;
    uint64_t cylinder = lba / perCylinder;
    uint64_t head = lba / chs.sectorsPerTrack % chs.heads;
    uint64_t sector = lba % chs.sectorsPerTrack + 1;
    if (cylinder > MAX_CYLINDER) {
        cylinder = MAX_CYLINDER;
        head = chs.heads - 1;
        sector = chs.sectorsPerTrack;
    }
    at[0] = static_cast<uint8_t>(head);
    // The sector takes the low six bits and bits 8 and 9 of the cylinder the top two, so cylinder
    // 1023 with sector 63 gives FF FF here and below.
    at[1] = static_cast<uint8_t>(sector | (cylinder >> 8) << 6);
    at[2] = static_cast<uint8_t>(cylinder);
}

}  // namespace

MbrEntries ReadMbrEntries(const SectorBytes& s) {
    MbrEntries entries;
    for (size_t i = 0; i < MBR_ENTRIES; ++i) {
        const uint8_t* e = &s[TABLE_AT + i * ENTRY_BYTES];
        entries[i] = {e[0], e[4], Get32(e + 8), Get32(e + 12)};
    }
    return entries;
}

bool IsProtectiveMbr(const SectorBytes& s) {
    if (!HasBootSignature(s)) return false;
    const MbrEntries entries = ReadMbrEntries(s);
    return std::any_of(entries.begin(), entries.end(), [](const MbrEntry& e) { return e.type == PROTECTIVE_TYPE; });
}

bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool IsValidMbr(const SectorBytes& s, uint64_t diskSectors) {
    if (!HasBootSignature(s) || IsProtectiveMbr(s)) return false;
    const MbrEntries entries = ReadMbrEntries(s);
    for (size_t i = 0; i < MBR_ENTRIES; ++i) {
        const MbrEntry& e = entries[i];
        if (e.type == 0) continue;
        // End() adds in 64 bits, so a start and length that together pass 2^32 are still caught
        // here.
        if ((e.status != 0 && e.status != 0x80) || e.start == 0 || e.sectors == 0 || e.End() > diskSectors)
            return false;
        // End() is exclusive, so an entry may start exactly where another ends. Comparing with
        // earlier slots only covers each pair once.
        for (size_t j = 0; j < i; ++j)
            if (entries[j].type != 0 && e.start < entries[j].End() && entries[j].start < e.End()) return false;
    }
    return true;
}

uint8_t PartitionType(const FatGeometry& g, const ChsGeometry& chs) {
    // With the default geometry Reach() is 1032192 sectors; a file system ending exactly there
    // still counts as within CHS.
    const bool beyondChs = g.start + g.sectors > chs.Reach();
    switch (g.type) {
        case FatType::Fat12: return 0x01;
        case FatType::Fat16: return beyondChs ? 0x0E : g.sectors < SMALL_FAT16 ? 0x04 : 0x06;
        case FatType::Fat32: return beyondChs ? 0x0C : 0x0B;
    }
    return 0;
}

void PutMbrEntry(SectorBytes& s, size_t slot, const MbrEntry& entry, const ChsGeometry& chs, uint64_t base) {
    uint8_t* e = EntryAt(s, slot);
    e[0] = entry.status;
    PutChs(e + 1, base + entry.start, chs);
    e[4] = entry.type;
    PutChs(e + 5, base + entry.End() - 1, chs);
    Put32(e + 8, entry.start);
    Put32(e + 12, entry.sectors);
}

SectorBytes ProtectiveMbr(uint64_t diskSectors) {
    SectorBytes s{};
    uint8_t* e = EntryAt(s, 0);
    // The start bytes 00 02 00 are head 0, sector 2, cylinder 0, which is the LBA 1 stored below.
    const uint8_t protective[] = {0x00, 0x00, 0x02, 0x00, PROTECTIVE_TYPE, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(protective), std::end(protective), e);
    Put32(e + 8, 1);
    // The length leaves out sector 0 and is capped at FFFFFFFF, so that a disk of more than 2^32
    // sectors does not wrap to a small number.
    Put32(e + 12, static_cast<uint32_t>(std::min<uint64_t>(diskSectors - 1, MBR_LIMIT - 1)));
    PutBootSignature(s);
    return s;
}

}  // namespace host
