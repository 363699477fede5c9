/*
 * Gathers a disk's partitions into one list sorted by start. Sector 0 sets the path: a valid MBR
 * gives its entries and its extended partition, anything else leads to the GPT. Where neither
 * gives an extended partition or a GPT, an EBR is sought before the file systems the caller found.
 * An extended partition from either way goes through the same chain walk, whose logical drives
 * join the list.
 */
#include "host/filesystem/find/surviving_layout.h"

#include <algorithm>

namespace host {

namespace {

constexpr size_t MAX_LINKS = 256;
// Where a logical drive starts after its EBR: a track on the DOS layout, 1 MiB on a modern one.
constexpr uint64_t EBR_GAPS[] = {63, 2048};

// A sector past the disk's end and a failed read give the same empty result, so a walk over
// damaged links stops at either.
std::optional<SectorBytes> ReadSector(DiskLayer& disk, uint64_t lba) {
    SectorBytes s{};
    if (lba >= disk.SectorCount() || !disk.Read(lba, 1, s.data())) return std::nullopt;
    return s;
}

// An EBR: signed, its first entry a logical drive after it, its second empty or a link,
// its last two empty.
bool LooksLikeEbr(const SectorBytes& s) {
    if (!HasBootSignature(s)) return false;
    const MbrEntries e = ReadMbrEntries(s);
    // The drive's start counts from the EBR itself, so 0 would lay the drive over its own EBR.
    if (e[0].type == 0 || IsExtendedType(e[0].type) || e[0].start == 0 || e[0].sectors == 0) return false;
    if (e[1].type != 0 && !IsExtendedType(e[1].type)) return false;
    return e[2].type == 0 && e[3].type == 0 && (e[0].status == 0 || e[0].status == 0x80);
}

// The first EBR of an extended partition whose MBR is gone: the lowest EBR before a file
// system found whose logical drive is that file system.
std::optional<uint64_t> OrphanChainStart(DiskLayer& disk, const std::vector<uint64_t>& fatStarts) {
    std::optional<uint64_t> first;
    for (const uint64_t start : fatStarts)
        for (const uint64_t gap : EBR_GAPS) {
            // Keeps the subtraction from wrapping and sector 0 from being taken for an EBR: a
            // start of 63 with a gap of 63 is passed over.
            if (start <= gap) continue;
            const std::optional<SectorBytes> s = ReadSector(disk, start - gap);
            // The EBR must point back at the file system: for one at 10,303 and a gap of 63,
            // sector 10,240 counts only if its first entry starts at 63.
            if (!s || !LooksLikeEbr(*s) || ReadMbrEntries(*s)[0].start != gap) continue;
            if (!first || start - gap < *first) first = start - gap;
        }
    return first;
}

}  // namespace

std::vector<EbrLink> ReadEbrChain(DiskLayer& disk, uint64_t start, uint64_t sectors) {
    std::vector<EbrLink> chain;
    const uint64_t end = std::min(start + sectors, disk.SectorCount());
    uint64_t lba = start;
    while (chain.size() < MAX_LINKS) {
        const std::optional<SectorBytes> s = ReadSector(disk, lba);
        if (!s || !LooksLikeEbr(*s)) break;
        const MbrEntries e = ReadMbrEntries(*s);
        // The drive counts from this EBR, but the link below counts from the extended partition's
        // start. With that start at 1,000 and this EBR at 5,000, a drive at 63 lies at 5,063 and a
        // link of 9,000 leads to 10,000.
        EbrLink link{lba, *s, lba + e[0].start, e[0].sectors, e[0].type};
        if (link.logicalStart + link.logicalSectors > end) break;
        chain.push_back(link);
        if (e[1].type == 0) break;
        const uint64_t next = start + e[1].start;
        // Links may only go forward, so a chain that points back at itself ends here.
        if (next <= lba || next >= end) break;
        lba = next;
    }
    return chain;
}

SurvivingLayout ReadSurvivingLayout(DiskLayer& disk, const std::vector<uint64_t>& fatStarts) {
    SurvivingLayout layout;
    const std::optional<SectorBytes> sector0 = ReadSector(disk, 0);
    if (!sector0) return layout;
    layout.mbrValid = IsValidMbr(*sector0, disk.SectorCount());
    layout.showsGpt = ShowsGpt(*sector0, disk);
    if (layout.mbrValid) {
        for (const MbrEntry& e : ReadMbrEntries(*sector0)) {
            if (e.type == 0) continue;
            if (IsExtendedType(e.type)) {
                // The first extended entry is the one followed; a further one is passed over and
                // not listed as a partition.
                if (!layout.extended) layout.extended = e, layout.extendedFromMbr = true;
                continue;
            }
            layout.entries.push_back({e.start, e.sectors, e.type, {}, EntrySource::Mbr});
        }
    } else if (std::optional<GptTable> gpt = ReadGpt(disk)) {
        layout.gpt = gpt;
        for (const GptEntry& e : gpt->entries)
            if (e.Used() && e.last >= e.first)
                layout.entries.push_back({e.first, e.last - e.first + 1, 0, e.type, EntrySource::Gpt});
    }
    // This also runs where the MBR is valid but names no extended partition.
    if (!layout.extended && !layout.gpt && !IsProtectiveMbr(*sector0))
        if (const std::optional<uint64_t> first = OrphanChainStart(disk, fatStarts)) {
            const uint64_t sectors = disk.SectorCount() - *first;
            // A provisional extent up to the disk's end, capped to what an MBR entry can hold, so
            // that the walk has a bound; it is cut back once the chain is read.
            layout.extended = MbrEntry{0, 0x05, static_cast<uint32_t>(*first),
                                       static_cast<uint32_t>(std::min<uint64_t>(sectors, MBR_LIMIT - 1))};
        }
    if (layout.extended) {
        layout.chain = ReadEbrChain(disk, layout.extended->start, layout.extended->sectors);
        if (!layout.extendedFromMbr && !layout.chain.empty()) {
            // Where the MBR is gone, the extended partition ends with its last logical drive.
            const EbrLink& last = layout.chain.back();
            layout.extended->sectors = static_cast<uint32_t>(last.logicalStart + last.logicalSectors - layout.extended->start);
        }
        // An assumed extended partition without a chain is dropped, while one the MBR names stays
        // even when its first EBR is lost.
        if (layout.chain.empty() && !layout.extendedFromMbr) layout.extended.reset();
        for (const EbrLink& link : layout.chain)
            layout.entries.push_back({link.logicalStart, link.logicalSectors, link.logicalType, {}, EntrySource::Ebr});
    }
    std::sort(layout.entries.begin(), layout.entries.end(),
              [](const SurvivingEntry& a, const SurvivingEntry& b) { return a.start < b.start; });
    return layout;
}

}  // namespace host
