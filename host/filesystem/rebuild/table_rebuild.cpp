/*
 * Turns the file systems rebuilt and the neighbours found into partition table entries, and queues
 * the sectors that have to change as writes. PlanTable has Items merge both kinds into one list
 * sorted by start, then hands it to PlanExistingMbr, PlanGpt or PlanNewMbr. The chosen planner
 * fits the items into slots, fills plan.table and appends to plan.writes; an item left out is
 * recorded through NoEntry. When an entry already in a table conflicts with a file system,
 * plan.refusal is set and planning ends before any table write is queued.
 */
#include "host/filesystem/rebuild/table_rebuild.h"

#include <algorithm>
#include <optional>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/gpt_table.h"
#include "host/filesystem/rebuild/file_system_rebuild.h"
#include "host/filesystem/rebuild/partition_types.h"

namespace host {

namespace {

constexpr uint8_t UNKNOWN_TYPE = 0xDA;  // "non-FS data": what no probe named
constexpr uint8_t EXTENDED_CHS = 0x05;
constexpr uint8_t EXTENDED_LBA = 0x0F;

// A half-open sector range, so neighbours that merely touch do not overlap: [63, 100) and [100,
// 200) fail the test because 100 < 100 is false.
struct Span {
    uint64_t first = 0;
    uint64_t end = 0;  // one past the last sector
    bool Overlaps(const Span& o) const { return first < o.end && o.first < end; }
};

// What the table is to hold an entry of: a file system rebuilt, or a neighbour.
struct Item {
    uint64_t start = 0;
    uint64_t sectors = 0;
    uint8_t mbrType = 0;
    Guid gptType{};
    // Exactly one of the two indexes is 0 or more. The code tests fileSystem first and uses
    // neighbour only when fileSystem is negative.
    int fileSystem = -1;  // its index in plan.fileSystems; -1: neighbour `neighbour`
    int neighbour = -1;
    uint64_t End() const { return start + sectors; }
    Span Extent() const { return {start, End()}; }
};

DiskPlace Place(const RebuildPlan& plan, const Item& item) {
    if (item.fileSystem >= 0) return {PlaceKind::FileSystem, item.start, ""};
    const NeighbourPlan& n = plan.neighbours[static_cast<size_t>(item.neighbour)];
    return {PlaceKind::Neighbour, n.start, n.type};
}

// Says why `item` gets no entry: on its file system's line, or the table's.
void NoEntry(RebuildPlan& plan, const Item& item, NoEntryReason why) {
    // A file system carries the reason in its own notes; a neighbour has no notes here, so its
    // place and the reason go to plan.table.left.
    if (item.fileSystem >= 0) {
        FileSystemNote note = Note(FsNoteKind::NoEntry);
        note.noEntry = why;
        return plan.fileSystems[static_cast<size_t>(item.fileSystem)].notes.push_back(note);
    }
    plan.table.left.push_back({Place(plan, item), why});
}

// The refusal for table entry `slot` that is not file system `item`'s own yet overlaps
// it; none when it does not. Neighbours refuse nothing: an entry over one is its own.
PlanRefusal Conflict(size_t slot, const Span& entry, bool own, const Item& item) {
    // The refusal reports the slot counted from 1 and inclusive last sectors, hence the
    // subtraction from both ends.
    if (item.fileSystem < 0 || own || !entry.Overlaps(item.Extent())) return {};
    return {PlanRefusalKind::EntryOverlaps, static_cast<uint32_t>(slot + 1), entry.first, entry.end - 1, item.start,
            item.End() - 1};
}

// One SplitMix64 step. The state is advanced through the reference, so successive calls give new
// values, while the same starting seed yields the same signature and GUIDs again.
uint64_t NextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A random GUID (version 4) in its on-disk byte order.
Guid RandomGuid(uint64_t& state) {
    Guid g;
    Put64(g.data(), NextRandom(state));
    Put64(g.data() + 8, NextRandom(state));
    // The first three GUID fields are little-endian on disk, so the version nibble sits in the
    // high half of byte 7, not byte 6. The variant bits are the top two of byte 8.
    g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

void AddWriteIfChanged(RebuildPlan& plan, DiskLayer& disk, uint64_t lba, const SectorBytes& bytes, WritePart why) {
    SectorBytes now{};
    // A sector that cannot be read counts as changed, since its present content is unknown. One
    // that already holds the wanted bytes is left out of the writes.
    if (!disk.Read(lba, 1, now.data()) || now != bytes) plan.writes.push_back({lba, bytes, why, -1, 0});
}

// Every file system rebuilt and every neighbour, in disk order, with the types they get:
// a FAT32 holding EFI/BOOT the EFI system partition's.
std::vector<Item> Items(const RebuildPlan& plan, const DiskFacts& facts, DiskLayer& disk) {
    std::vector<Item> items;
    for (size_t i = 0; i < plan.fileSystems.size(); ++i) {
        const FileSystemPlan& fs = plan.fileSystems[i];
        // Skipped file systems make positions in items differ from those in plan.fileSystems,
        // which is why each item keeps its index i.
        if (!fs.Rebuilt()) continue;
        const FatGeometry& g = *fs.geometry;
        const bool esp = g.type == FatType::Fat32 && HoldsEfiBoot(g, disk);
        items.push_back({g.start, g.sectors, esp ? ESP_TYPE : PartitionType(g, facts.chs),
                         esp ? EspGuid() : BASIC_DATA_TYPE, static_cast<int>(i), -1});
    }
    for (size_t i = 0; i < plan.neighbours.size(); ++i) {
        const NeighbourPlan& n = plan.neighbours[i];
        // A type recorded for the neighbour wins over one derived from what was probed. If neither
        // is known, the MBR type falls back to UNKNOWN_TYPE and the GPT type to BASIC_DATA_TYPE.
        const uint8_t probed = MbrTypeOfProbed(n.type);
        Guid gpt = n.gptType != Guid{} ? n.gptType : GptTypeOfProbed(n.type);
        if (gpt == Guid{}) gpt = BASIC_DATA_TYPE;
        items.push_back({n.start, n.sectors, n.mbrType != 0 ? n.mbrType : probed != 0 ? probed : UNKNOWN_TYPE, gpt, -1,
                         static_cast<int>(i)});
    }
    // PlanNewMbr depends on this order: it takes the item before another in the list as the one
    // before it on the disk when it looks for room for an EBR.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.start < b.start; });
    return items;
}

// --- MBR ---

bool OwnMbrEntry(const MbrEntry& e, const Item& item) {
    // An extended entry owns whatever lies wholly inside it. Any other entry must start at the
    // same sector and be at least as long: an entry at 63 of 1000 sectors owns an item at 63 of
    // 990, but not one of 1010, which for a file system becomes a conflict.
    if (IsExtendedType(e.type)) return item.start >= e.start && item.End() <= e.End();
    return e.start == item.start && e.sectors >= item.sectors;
}

// The CHS type is used only while the partition ends within what the disk's geometry can address.
uint8_t ExtendedType(uint64_t end, const DiskFacts& facts) { return end > facts.chs.Reach() ? EXTENDED_LBA : EXTENDED_CHS; }

// MBR fields are 32 bits wide, so the casts need an item that ends within MBR_LIMIT; callers have
// to make sure of that first.
MbrEntry EntryOf(const Item& item) {
    return {0x00, item.mbrType, static_cast<uint32_t>(item.start), static_cast<uint32_t>(item.sectors)};
}

void RowsOfMbr(RebuildPlan& plan, const MbrEntries& entries, const std::vector<EbrLink>& chain) {
    for (size_t slot = 0; slot < MBR_ENTRIES; ++slot)
        if (entries[slot].type != 0)
            plan.table.rows.push_back({static_cast<uint32_t>(slot + 1), entries[slot].start, entries[slot].sectors,
                                       entries[slot].type, entries[slot].status == 0x80, {}, {}});
    // Logical drives are numbered from 5 even when some of the four primary slots are empty.
    uint32_t number = 5;
    for (const EbrLink& link : chain)
        plan.table.rows.push_back({number++, link.logicalStart, link.logicalSectors, link.logicalType, false, {}, {}});
}

// A valid MBR: its entries stay; what has none gets one in a free slot.
void PlanExistingMbr(RebuildPlan& plan, const std::vector<Item>& items, const SectorBytes& sector0,
                     const SurvivingLayout& layout, const DiskFacts& facts, DiskLayer& disk) {
    // Starting from a copy of sector 0 carries over the boot code, the signature and the entries
    // already there; only free slots are filled in below.
    SectorBytes table = sector0;
    MbrEntries entries = ReadMbrEntries(sector0);
    for (const Item& item : items) {
        bool present = false;
        for (size_t slot = 0; slot < MBR_ENTRIES; ++slot) {
            const MbrEntry& e = entries[slot];
            if (e.type == 0) continue;
            const bool own = OwnMbrEntry(e, item);
            // The loop goes on after an own entry is found, because a later slot may still overlap
            // the file system and must then refuse the plan.
            present = present || own;
            const PlanRefusal conflict = Conflict(slot, {e.start, e.End()}, own, item);
            if (conflict.Refused()) return void(plan.refusal = conflict);
            if (own && IsExtendedType(e.type) && item.fileSystem >= 0)
                plan.fileSystems[static_cast<size_t>(item.fileSystem)].notes.push_back(
                    Note(FsNoteKind::InKeptExtended, slot + 1));
        }
        // A neighbour another entry already covers is that entry's.
        const bool covered = item.fileSystem < 0 && std::any_of(entries.begin(), entries.end(), [&](const MbrEntry& e) {
                                 return e.type != 0 && Span{e.start, e.End()}.Overlaps(item.Extent());
                             });
        if (present || covered) continue;
        // Checked before EntryOf, which would cut a larger start or length down to 32 bits.
        if (item.End() > MBR_LIMIT) {
            NoEntry(plan, item, NoEntryReason::BeyondMbr);
            continue;
        }
        const auto free = std::find_if(entries.begin(), entries.end(), [](const MbrEntry& e) { return e.type == 0; });
        if (free == entries.end()) {
            NoEntry(plan, item, NoEntryReason::MbrFull);
            continue;
        }
        *free = EntryOf(item);
        // The entries array and the sector image are updated together, so later items are compared
        // with the entry just added and RowsOfMbr lists it.
        PutMbrEntry(table, static_cast<size_t>(free - entries.begin()), *free, facts.chs);
        ++plan.table.added;
    }
    plan.table.kind = "MBR";
    plan.table.note = plan.table.added == 0 ? TableNote::MbrComplete : TableNote::MbrEntriesAdded;
    // The disk signature lies at byte 440 of the MBR and is reported unchanged.
    plan.table.mbrSignature = Get32(&sector0[440]);
    RowsOfMbr(plan, entries, layout.chain);
    if (plan.table.added > 0) AddWriteIfChanged(plan, disk, 0, table, WritePart::Mbr);
}

// Where the EBR of a logical drive at `item` can go: a track before it on the DOS layout,
// 1 MiB (or a track) before it on another, in sectors no partition holds; 0: nowhere.
uint64_t EbrPlace(const Item& item, uint64_t previousEnd, bool dos, const DiskFacts& facts) {
    const uint64_t track = facts.chs.sectorsPerTrack;
    // The gaps are tried in order and the first that fits wins. On the DOS layout with 63 sectors
    // per track, an item at 16128 after one ending at 16065 gets its EBR at 16065. On another
    // layout, an item at 206848 after one ending at 204800 gets it at 204800. The strict
    // comparison keeps sector 0 from being chosen, as 0 stands for no place.
    for (const uint64_t gap : dos ? std::vector<uint64_t>{track} : std::vector<uint64_t>{MIB_SECTORS, track})
        if (item.start > gap && item.start - gap >= previousEnd) return item.start - gap;
    return 0;
}

// The EBR at `lba` of the logical drive `item`, linking to the next at `next` (0: the last).
SectorBytes Ebr(const Item& item, uint64_t lba, uint64_t extendedStart, uint64_t next, uint64_t nextEnd,
                const DiskFacts& facts) {
    SectorBytes s{};
    // The two entries count from different bases: the logical drive from its own EBR, the link
    // from the start of the extended partition. With the EBR at 16065 and the drive at 16128, the
    // first stores 63; a next EBR at 32130 in an extended partition starting at 16065 is stored as
    // 16065.
    const MbrEntry logical{0x00, item.mbrType, static_cast<uint32_t>(item.start - lba), static_cast<uint32_t>(item.sectors)};
    PutMbrEntry(s, 0, logical, facts.chs, lba);
    if (next != 0) {
        const MbrEntry link{0x00, EXTENDED_CHS, static_cast<uint32_t>(next - extendedStart),
                            static_cast<uint32_t>(nextEnd - next)};
        PutMbrEntry(s, 1, link, facts.chs, extendedStart);
    }
    PutBootSignature(s);
    return s;
}

// A new MBR. A surviving EBR chain is kept, its extended partition entered again; else
// on the DOS layout (file systems on cylinders, the later ones a track after one) every
// file system after the first whose track before it is free becomes a logical drive,
// as DOS's FDISK made them; on another layout only what more than four would need does.
void PlanNewMbr(RebuildPlan& plan, const std::vector<Item>& items, const SurvivingLayout& layout,
                const DiskFacts& facts, DiskLayer& disk) {
    SectorBytes table{};
    // A local copy of the seed is advanced, so facts stays as it was.
    uint64_t seed = facts.seed;
    plan.table.mbrSignature = static_cast<uint32_t>(NextRandom(seed));
    Put32(&table[440], plan.table.mbrSignature);
    PutBootSignature(table);
    std::vector<Item> primaries;
    std::vector<Item> logicals;
    std::vector<uint64_t> ebrs;
    std::optional<MbrEntry> extended;
    // A chain is kept only if its extended partition was found by other means than the MBR and at
    // least one link survives.
    const bool keptChain = layout.extended && !layout.extendedFromMbr && !layout.chain.empty();
    if (keptChain) {
        extended = *layout.extended;
        extended->type = ExtendedType(extended->End(), facts);
        for (const Item& item : items) {
            // Items outside the extended partition need primary entries. Those inside are
            // reachable only through the kept chain, whose EBRs are not rewritten, so an item that
            // no link starts at gets no entry.
            if (!Span{extended->start, extended->End()}.Overlaps(item.Extent())) {
                primaries.push_back(item);
                continue;
            }
            const bool linked = std::any_of(layout.chain.begin(), layout.chain.end(),
                                            [&](const EbrLink& l) { return l.logicalStart == item.start; });
            if (!linked) NoEntry(plan, item, NoEntryReason::NotInEbrChain);
        }
    } else {
        // With 255 heads and 63 sectors a cylinder is 16065 sectors: starts at 63, 16065 and 16128
        // fit the DOS layout, while 2048 leaves a remainder of 2048 and rules it out. Only file
        // systems are tested; neighbours have no say.
        const uint64_t cylinder = uint64_t{facts.chs.heads} * facts.chs.sectorsPerTrack;
        size_t fats = 0;
        bool dos = true;
        for (const Item& item : items)
            if (item.fileSystem >= 0) {
                ++fats;
                dos = dos && (item.start % cylinder == 0 || item.start % cylinder == facts.chs.sectorsPerTrack);
            }
        // The logical drives: the longest run at the end whose EBRs have room.
        size_t first = items.size();
        // Walking back from the last item stops at the first one without room for an EBR before
        // it. The first item is not considered, so primaries holds at least one item and
        // primaries.back() below is valid.
        if ((dos && fats > 1) || items.size() > MBR_ENTRIES) {
            while (first > 1 && EbrPlace(items[first - 1], items[first - 2].End(), dos, facts) != 0) --first;
            // Off the DOS layout at least three items stay primary, leaving the fourth slot to the
            // extended partition. With six items that all have room, the walk reaches 1, this
            // raises it to 3, and the last three become logical drives.
            if (!dos) first = std::max<size_t>(first, MBR_ENTRIES - 1);
        }
        primaries.assign(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(first));
        logicals.assign(items.begin() + static_cast<std::ptrdiff_t>(first), items.end());
        // The same places the walk above accepted are computed again, now from the final split;
        // ebrs[i] belongs to logicals[i].
        for (size_t i = 0; i < logicals.size(); ++i) {
            const uint64_t previousEnd = i == 0 ? primaries.back().End() : logicals[i - 1].End();
            ebrs.push_back(EbrPlace(logicals[i], previousEnd, dos, facts));
        }
        // The extended partition runs from the first EBR to the end of the last logical drive, so
        // it takes in every EBR and drive of the chain.
        if (!logicals.empty())
            extended = MbrEntry{0x00, ExtendedType(logicals.back().End(), facts), static_cast<uint32_t>(ebrs.front()),
                                static_cast<uint32_t>(logicals.back().End() - ebrs.front())};
    }
    // The primaries and the extended partition in disk order, four at most.
    std::vector<MbrEntry> entries;
    for (const Item& item : primaries) {
        if (item.End() > MBR_LIMIT) {
            NoEntry(plan, item, NoEntryReason::BeyondMbr);
            continue;
        }
        entries.push_back(EntryOf(item));
    }
    if (extended) entries.push_back(*extended);
    // Slots are filled in this order, so partition numbers follow the position on disk.
    std::sort(entries.begin(), entries.end(), [](const MbrEntry& a, const MbrEntry& b) { return a.start < b.start; });
    MbrEntries slots{};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i >= MBR_ENTRIES) {
            // An MbrEntry does not say which item it came from, so the item is found again by its
            // start.
            for (const Item& item : primaries)
                if (item.start == entries[i].start) NoEntry(plan, item, NoEntryReason::MbrFull);
            continue;
        }
        slots[i] = entries[i];
        PutMbrEntry(table, i, slots[i], facts.chs);
        // The extended partition is only a container and is not counted as added; its new logical
        // drives are counted one by one below.
        plan.table.added += IsExtendedType(slots[i].type) ? 0 : 1;
    }
    plan.table.kind = "MBR";
    plan.table.note = keptChain ? TableNote::NewMbrChainKept : logicals.empty() ? TableNote::NewMbr : TableNote::NewMbrWithChain;
    std::vector<EbrLink> chain = keptChain ? layout.chain : std::vector<EbrLink>{};
    for (size_t i = 0; i < logicals.size(); ++i) {
        const bool last = i + 1 == logicals.size();
        // Each link spans from the next EBR to the end of the next drive. Zeros for the last drive
        // make Ebr leave out the link, which ends the chain.
        const SectorBytes ebr = Ebr(logicals[i], ebrs[i], ebrs.front(), last ? 0 : ebrs[i + 1],
                                    last ? 0 : logicals[i + 1].End(), facts);
        chain.push_back({ebrs[i], ebr, logicals[i].start, logicals[i].sectors, logicals[i].mbrType});
        plan.table.added += 1;
    }
    RowsOfMbr(plan, slots, chain);
    AddWriteIfChanged(plan, disk, 0, table, WritePart::Mbr);
    // The EBRs of a kept chain are on the disk already; only those made here need writing.
    if (!keptChain)
        for (const EbrLink& link : chain) AddWriteIfChanged(plan, disk, link.lba, link.bytes, WritePart::Ebr);
}

// --- GPT ---

bool OwnGptEntry(const GptEntry& e, const Item& item) { return e.first == item.start && e.last + 1 >= item.End(); }

// The seed comes by reference so that the unique GUIDs continue the sequence the disk GUID may
// have been drawn from, instead of repeating it.
void AddGptEntries(RebuildPlan& plan, const std::vector<Item>& items, GptTable& table, uint64_t& seed) {
    for (const Item& item : items) {
        bool present = false;
        bool covered = false;
        for (size_t slot = 0; slot < GPT_ENTRIES; ++slot) {
            const GptEntry& e = table.entries[slot];
            if (!e.Used()) continue;
            const bool own = OwnGptEntry(e, item);
            present = present || own;
            covered = covered || Span{e.first, e.last + 1}.Overlaps(item.Extent());
            const PlanRefusal conflict = Conflict(slot, {e.first, e.last + 1}, own, item);
            if (conflict.Refused()) return void(plan.refusal = conflict);
        }
        // Only neighbours can be covered without being present here, since a file system
        // overlapped by a foreign entry has been refused above.
        if (present || (covered && item.fileSystem < 0)) continue;
        if (item.start < table.firstUsable || item.End() - 1 > table.lastUsable) {
            NoEntry(plan, item, NoEntryReason::OutsideGpt);
            continue;
        }
        const auto free = std::find_if(table.entries.begin(), table.entries.end(),
                                       [](const GptEntry& e) { return !e.Used(); });
        if (free == table.entries.end()) {
            NoEntry(plan, item, NoEntryReason::GptFull);
            continue;
        }
        free->type = item.gptType;
        free->unique = RandomGuid(seed);
        free->first = item.start;
        free->last = item.End() - 1;
        ++plan.table.added;
    }
}

void PlanGpt(RebuildPlan& plan, const std::vector<Item>& items, const SectorBytes& sector0, const DiskFacts& facts,
             DiskLayer& disk) {
    uint64_t seed = facts.seed;
    const std::optional<GptTable> found = ReadGpt(disk);
    // A GPT found on the disk keeps its disk GUID and entries; a random GUID is drawn only for a
    // fresh one.
    GptTable table = found ? *found : FreshGpt(facts.sectors, RandomGuid(seed));
    AddGptEntries(plan, items, table, seed);
    if (plan.refusal.Refused()) return;
    const auto sectors = GptSectors(table, facts.sectors);
    for (const auto& [lba, bytes] : sectors)
        for (const Item& item : items)
            if (item.Extent().Overlaps({lba, lba + 1})) {
                // Writing the GPT would overwrite part of this item, so the table planned so far,
                // with its count and its list of items left out, is discarded. No GPT write has
                // been queued yet; only the note and the place of the clash remain.
                plan.table = TablePlan{};
                plan.table.note = TableNote::GptSectorInside;
                plan.table.noteLba = lba;
                plan.table.notePlace = Place(plan, item);
                return;
            }
    plan.table.kind = "GPT";
    plan.table.note = !found ? TableNote::NewGpt : plan.table.added == 0 ? TableNote::GptComplete : TableNote::GptEntriesAdded;
    plan.table.diskGuid = table.disk;
    plan.table.firstUsable = table.firstUsable;
    plan.table.lastUsable = table.lastUsable;
    for (size_t slot = 0; slot < GPT_ENTRIES; ++slot) {
        const GptEntry& e = table.entries[slot];
        if (e.Used())
            plan.table.rows.push_back({static_cast<uint32_t>(slot + 1), e.first, e.last - e.first + 1, 0, false,
                                       e.type, e.unique});
    }
    for (const auto& [lba, bytes] : sectors) {
        if (lba == 0 && IsProtectiveMbr(sector0)) continue;  // any protective MBR will do
        // The part is told from the sector number alone. After the header, the entry array fills
        // GPT_ARRAY_SECTORS sectors from sector 2; what matches no earlier case belongs to the
        // backup entries near the end.
        const WritePart part = lba == 0                      ? WritePart::ProtectiveMbr
                               : lba == 1                    ? WritePart::GptHeader
                               : lba == facts.sectors - 1    ? WritePart::GptBackupHeader
                               : lba < 2 + GPT_ARRAY_SECTORS ? WritePart::GptEntries
                                                             : WritePart::GptBackupEntries;
        AddWriteIfChanged(plan, disk, lba, bytes, part);
    }
}

}  // namespace

void PlanTable(RebuildPlan& plan, const SurvivingLayout& layout, const DiskFacts& facts, DiskLayer& disk) {
    const bool anyRebuilt = std::any_of(plan.fileSystems.begin(), plan.fileSystems.end(),
                                        [](const FileSystemPlan& fs) { return fs.Rebuilt(); });
    // Neighbours alone give no reason to touch the table.
    if (!anyRebuilt) return void(plan.table.note = TableNote::NothingToEnter);
    const std::vector<Item> items = Items(plan, facts, disk);
    // The table itself needs sector 0, so a file system starting there leaves no room for one.
    for (const Item& item : items)
        if (item.fileSystem >= 0 && item.start == 0)
            return void(plan.table.note = TableNote::FileSystemAtSectorZero);
    SectorBytes sector0{};
    if (!disk.Read(0, 1, sector0.data())) return void(plan.table.note = TableNote::SectorZeroUnreadable);
    const bool beyondMbr = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.End() > MBR_LIMIT; });
    // A valid MBR is settled first and excludes the GPT path, even with items beyond its reach;
    // PlanExistingMbr notes those. Without one, an item past MBR_LIMIT leads to a GPT, so
    // PlanNewMbr receives only items that fit MBR entries.
    if (!layout.mbrValid && (beyondMbr || ShowsGpt(sector0, disk))) return PlanGpt(plan, items, sector0, facts, disk);
    if (layout.mbrValid) return PlanExistingMbr(plan, items, sector0, layout, facts, disk);
    PlanNewMbr(plan, items, layout, facts, disk);
}

}  // namespace host
