#include "host/filesystem/rebuild/table_rebuild.h"

#include <algorithm>
#include <optional>

#include "host/filesystem/rebuild/gpt_table.h"

namespace host {

namespace {

struct Span {
    uint64_t first = 0;
    uint64_t end = 0;  // one past the last sector
    bool Overlaps(const Span& o) const { return first < o.end && o.first < end; }
};

// The file systems the table is for, as indices into plan.fileSystems, in disk order.
std::vector<int> Rebuilt(const RebuildPlan& plan) {
    std::vector<int> rebuilt;
    for (size_t i = 0; i < plan.fileSystems.size(); ++i)
        if (plan.fileSystems[i].skipped.empty()) rebuilt.push_back(static_cast<int>(i));
    std::sort(rebuilt.begin(), rebuilt.end(), [&](int a, int b) {
        return plan.fileSystems[a].geometry->start < plan.fileSystems[b].geometry->start;
    });
    return rebuilt;
}

const FatGeometry& GeometryOf(const RebuildPlan& plan, int index) { return *plan.fileSystems[index].geometry; }

Span SpanOf(const FatGeometry& g) { return {g.start, g.start + g.sectors}; }

std::string Sectors(const Span& s) { return "sectors " + std::to_string(s.first) + "-" + std::to_string(s.end - 1); }

// The refusal for an entry `entry` (a table's own span) that is not file system `g`'s
// own yet overlaps it; empty when it does not.
std::string Conflict(const std::string& entryName, const Span& entry, bool own, const FatGeometry& g) {
    if (own || !entry.Overlaps(SpanOf(g))) return "";
    return "the partition table's " + entryName + " (" + Sectors(entry) + ") overlaps the file system found at " +
           "sector " + std::to_string(g.start) + " (" + Sectors(SpanOf(g)) + "), so nothing was written";
}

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
    g[7] = static_cast<uint8_t>((g[7] & 0x0F) | 0x40);
    g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

void AddWriteIfChanged(RebuildPlan& plan, DiskLayer& disk, uint64_t lba, const SectorBytes& bytes,
                       const std::string& why) {
    SectorBytes now{};
    if (!disk.Read(lba, 1, now.data()) || now != bytes) plan.writes.push_back({lba, bytes, why, -1});
}

void Note(RebuildPlan& plan, int index, const std::string& note) { plan.fileSystems[index].notes.push_back(note); }

// --- MBR ---

// Whether the MBR entry `e` belongs to `g`, lies around it (an extended partition, whose
// logical entries are left as they are), or neither.
bool OwnMbrEntry(const MbrEntry& e, const FatGeometry& g) {
    if (IsExtendedType(e.type)) return g.start >= e.start && g.start + g.sectors <= e.End();
    return e.start == g.start && e.sectors >= g.sectors;
}

void PlanMbr(RebuildPlan& plan, const std::vector<int>& rebuilt, const SectorBytes& sector0, bool valid,
             const DiskFacts& facts, DiskLayer& disk) {
    SectorBytes table = valid ? sector0 : SectorBytes{};
    MbrEntries entries = valid ? ReadMbrEntries(sector0) : MbrEntries{};
    if (!valid) {
        uint64_t seed = facts.seed;
        Put32(&table[440], static_cast<uint32_t>(NextRandom(seed)));  // the disk signature
        PutBootSignature(table);
    }
    for (const int index : rebuilt) {
        const FatGeometry& g = GeometryOf(plan, index);
        bool present = false;
        for (size_t slot = 0; slot < MBR_ENTRIES; ++slot) {
            const MbrEntry& e = entries[slot];
            if (e.type == 0) continue;
            const bool own = OwnMbrEntry(e, g);
            present = present || own;
            const std::string conflict = Conflict("entry " + std::to_string(slot + 1), {e.start, e.End()}, own, g);
            if (!conflict.empty()) return void(plan.refusal = conflict);
            if (own && IsExtendedType(e.type))
                Note(plan, index, "in the extended partition of entry " + std::to_string(slot + 1) +
                                      ", whose logical entries are left as they are");
        }
        if (present) continue;
        if (g.start + g.sectors > MBR_LIMIT) {
            Note(plan, index, "no partition table entry: it lies beyond what an MBR reaches");
            continue;
        }
        const auto free = std::find_if(entries.begin(), entries.end(), [](const MbrEntry& e) { return e.type == 0; });
        if (free == entries.end()) {
            Note(plan, index, "no partition table entry: the MBR's four are taken");
            continue;
        }
        *free = {0x00, PartitionType(g, facts.chs), static_cast<uint32_t>(g.start), static_cast<uint32_t>(g.sectors)};
        PutMbrEntry(table, static_cast<size_t>(free - entries.begin()), *free, facts.chs);
        ++plan.table.added;
    }
    plan.table.kind = "MBR";
    plan.table.note = !valid                  ? "a new MBR"
                      : plan.table.added == 0 ? "the MBR there has every entry"
                                              : "entries added to the MBR there";
    if (plan.table.added > 0 || !valid) AddWriteIfChanged(plan, disk, 0, table, "partition table (MBR)");
}

// --- GPT ---

bool OwnGptEntry(const GptEntry& e, const FatGeometry& g) {
    return e.first == g.start && e.last + 1 >= g.start + g.sectors;
}

void AddGptEntries(RebuildPlan& plan, const std::vector<int>& rebuilt, GptTable& table, uint64_t& seed) {
    for (const int index : rebuilt) {
        const FatGeometry& g = GeometryOf(plan, index);
        bool present = false;
        for (size_t slot = 0; slot < GPT_ENTRIES; ++slot) {
            const GptEntry& e = table.entries[slot];
            if (!e.Used()) continue;
            const bool own = OwnGptEntry(e, g);
            present = present || own;
            const std::string conflict = Conflict("entry " + std::to_string(slot + 1), {e.first, e.last + 1}, own, g);
            if (!conflict.empty()) return void(plan.refusal = conflict);
        }
        if (present) continue;
        if (g.start < table.firstUsable || g.start + g.sectors - 1 > table.lastUsable) {
            Note(plan, index, "no partition table entry: it lies outside the GPT's usable sectors");
            continue;
        }
        const auto free = std::find_if(table.entries.begin(), table.entries.end(),
                                       [](const GptEntry& e) { return !e.Used(); });
        if (free == table.entries.end()) {
            Note(plan, index, "no partition table entry: the GPT's 128 are taken");
            continue;
        }
        free->type = BASIC_DATA_TYPE;
        free->unique = RandomGuid(seed);
        free->first = g.start;
        free->last = g.start + g.sectors - 1;
        ++plan.table.added;
    }
}

void PlanGpt(RebuildPlan& plan, const std::vector<int>& rebuilt, const SectorBytes& sector0, const DiskFacts& facts,
             DiskLayer& disk) {
    uint64_t seed = facts.seed;
    const std::optional<GptTable> found = ReadGpt(disk);
    GptTable table = found ? *found : FreshGpt(facts.sectors, RandomGuid(seed));
    AddGptEntries(plan, rebuilt, table, seed);
    if (!plan.refusal.empty()) return;
    const auto sectors = GptSectors(table, facts.sectors);
    for (const auto& [lba, bytes] : sectors)
        for (const int index : rebuilt)
            if (SpanOf(GeometryOf(plan, index)).Overlaps({lba, lba + 1})) {
                const std::string where = std::to_string(GeometryOf(plan, index).start);
                plan.table = {"", "no GPT: its sector " + std::to_string(lba) + " lies inside the file system at " +
                                      "sector " + where, 0};
                return;
            }
    plan.table.kind = "GPT";
    plan.table.note = !found                  ? "a new GPT"
                      : plan.table.added == 0 ? "the GPT there has every entry"
                                              : "entries added to the GPT there";
    for (const auto& [lba, bytes] : sectors) {
        if (lba == 0 && IsProtectiveMbr(sector0)) continue;  // any protective MBR will do
        const std::string part = lba == 0                        ? "protective MBR"
                                 : lba == 1                      ? "GPT header"
                                 : lba == facts.sectors - 1      ? "GPT backup header"
                                 : lba < 2 + GPT_ARRAY_SECTORS   ? "GPT entries"
                                                                 : "GPT backup entries";
        AddWriteIfChanged(plan, disk, lba, bytes, "partition table (" + part + ")");
    }
}

}  // namespace

std::vector<TableEntry> ExistingEntries(const DiskFacts& facts, DiskLayer& disk) {
    std::vector<TableEntry> entries;
    SectorBytes sector0{};
    if (!disk.Read(0, 1, sector0.data())) return entries;
    if (IsValidMbr(sector0, facts.sectors)) {
        for (const MbrEntry& e : ReadMbrEntries(sector0))
            if (e.type != 0 && !IsExtendedType(e.type)) entries.push_back({e.start, e.sectors});
    } else if (const std::optional<GptTable> gpt = ReadGpt(disk)) {
        for (const GptEntry& e : gpt->entries)
            if (e.Used() && e.last >= e.first) entries.push_back({e.first, e.last - e.first + 1});
    }
    return entries;
}

void PlanTable(RebuildPlan& plan, const DiskFacts& facts, DiskLayer& disk) {
    const std::vector<int> rebuilt = Rebuilt(plan);
    if (rebuilt.empty()) return void(plan.table.note = "no table: no file system to enter in one");
    if (GeometryOf(plan, rebuilt.front()).start == 0)
        return void(plan.table.note = "no table: a file system starts at sector 0");
    SectorBytes sector0{};
    if (!disk.Read(0, 1, sector0.data())) return void(plan.table.note = "no table: sector 0 cannot be read");
    const bool beyondMbr = std::any_of(rebuilt.begin(), rebuilt.end(), [&](int index) {
        const FatGeometry& g = GeometryOf(plan, index);
        return g.start + g.sectors > MBR_LIMIT;
    });
    const bool validMbr = IsValidMbr(sector0, facts.sectors);
    if (!validMbr && (beyondMbr || ShowsGpt(sector0, disk))) return PlanGpt(plan, rebuilt, sector0, facts, disk);
    PlanMbr(plan, rebuilt, sector0, validMbr, facts, disk);
}

}  // namespace host
