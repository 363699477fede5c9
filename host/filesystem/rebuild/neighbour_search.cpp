/*
 * Works out what occupies the disk beside the FAT file systems to be rebuilt. Surviving table
 * entries come first and bring their own extents; then the gaps between the file systems yield
 * candidate starts, which are probed in one call. What the probe names outside those extents is
 * added without a size, and once all starts are known each such structure is stretched to the next
 * one. The findings must be parallel to the plan's file systems, since both are read by the same
 * index.
 */
#include "host/filesystem/rebuild/neighbour_search.h"

#include <algorithm>
#include <optional>
#include <set>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/neighbours.h"
#include "host/filesystem/rebuild/file_system_bounds.h"
#include "host/filesystem/rebuild/partition_types.h"

namespace host {

namespace {

constexpr size_t GAP_PROBES = 4096;  // the starts probed in one gap at most

// Half-open: `end` is the first sector no longer in the gap.
struct Gap {
    uint64_t first = 0;
    uint64_t end = 0;
};

// The pointers lead into plan.fileSystems, so they hold only while that vector is left unchanged;
// Gaps also compares them to get back to an index.
std::vector<const FatGeometry*> AliveByStart(const RebuildPlan& plan) {
    std::vector<const FatGeometry*> alive;
    for (const FileSystemPlan& fs : plan.fileSystems)
        if (fs.Rebuilt()) alive.push_back(&*fs.geometry);
    std::sort(alive.begin(), alive.end(), [](const FatGeometry* a, const FatGeometry* b) { return a->start < b->start; });
    return alive;
}

// A skipped file system does not count, so a surviving entry at its start is still kept as a
// neighbour.
bool IsFatStart(const RebuildPlan& plan, uint64_t lba) {
    return std::any_of(plan.fileSystems.begin(), plan.fileSystems.end(), [&](const FileSystemPlan& fs) {
        return fs.Rebuilt() && fs.geometry->start == lba;
    });
}

// The stretches where a neighbour may start: before the first file system, and after each
// one's last cluster in use up to the next one (or the end of the usable sectors).
std::vector<Gap> Gaps(const RebuildPlan& plan, const std::vector<FileSystemFinding>& findings,
                      const SurvivingLayout& layout, const DiskFacts& facts) {
    std::vector<Gap> gaps;
    // With a GPT, sectors 0 and 1 and the entry array after them are not open to a neighbour;
    // otherwise only sector 0 is left out.
    uint64_t from = layout.gpt || layout.showsGpt ? 2 + GPT_ARRAY_SECTORS : 1;
    for (const FatGeometry* g : AliveByStart(plan)) {
        if (g->start > from) gaps.push_back({from, g->start});
        size_t index = 0;
        while (&*plan.fileSystems[index].geometry != g) ++index;
        // Never moves back, so file systems that overlap open no gap inside one already passed;
        // the gap begins at least one sector into the data area, even with no cluster in use.
        from = std::max(from, std::max(ClustersInUseEnd(*g, findings[index].mergedFat), g->DataLba() + 1));
    }
    const uint64_t end = UsableEnd(layout, facts);
    if (end > from) gaps.push_back({from, end});
    return gaps;
}

// Collects into a set of its own first, so that the limits count per gap and a large gap cannot
// use up the probes of a later one.
void AddBoundaries(const Gap& gap, const DiskFacts& facts, std::set<uint64_t>& starts) {
    std::set<uint64_t> own;
    const uint64_t cylinder = uint64_t{facts.chs.heads} * facts.chs.sectorsPerTrack;
    // Rounds down to a cylinder so that the track after it is not missed: with 255 heads and 63
    // sectors, a gap from sector 20 begins at c = 0, drops 0 as outside, takes 63, then 16065 and
    // 16128.
    for (uint64_t c = gap.first / cylinder * cylinder; c < gap.end && own.size() < GAP_PROBES; c += cylinder)
        for (const uint64_t at : {c, c + facts.chs.sectorsPerTrack})
            if (at >= gap.first && at < gap.end) own.insert(at);
    // Rounds up instead: at 2048 sectors to the MiB, a gap from 2049 begins at 4096. The set still
    // holds the cylinder starts, hence the doubled limit.
    for (uint64_t m = (gap.first + MIB_SECTORS - 1) / MIB_SECTORS * MIB_SECTORS; m < gap.end && own.size() < 2 * GAP_PROBES;
         m += MIB_SECTORS)
        own.insert(m);
    starts.insert(own.begin(), own.end());
}

// A start in no gap gets gaps.size(), one shared value that no real gap has.
size_t GapOf(const std::vector<Gap>& gaps, uint64_t lba) {
    for (size_t i = 0; i < gaps.size(); ++i)
        if (lba >= gaps[i].first && lba < gaps[i].end) return i;
    return gaps.size();
}

}  // namespace

std::vector<uint64_t> ProbeStarts(const RebuildPlan& plan, const std::vector<FileSystemFinding>& findings,
                                  const SurvivingLayout& layout, const DiskFacts& facts) {
    std::set<uint64_t> starts;
    for (const SurvivingEntry& e : layout.entries)
        if (!IsFatStart(plan, e.start)) starts.insert(e.start);
    for (const Gap& gap : Gaps(plan, findings, layout, facts)) AddBoundaries(gap, facts, starts);
    // Erased last, because a boundary or an entry may have put the sector of an EBR in the chain
    // among the starts.
    for (const EbrLink& link : layout.chain) starts.erase(link.lba);
    return {starts.begin(), starts.end()};
}

void FindNeighbours(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, const SurvivingLayout& layout,
                    const DiskFacts& facts, DiskLayer& disk) {
    const std::optional<std::vector<ProbedStructure>> probes = ProbeStructures(disk, ProbeStarts(plan, findings, layout, facts));
    if (!probes) {
        // Without the probe a neighbour could be written over: nothing is written.
        plan.refusal.kind = PlanRefusalKind::NoProbe;
        return;
    }
    const std::vector<ProbedStructure>& probed = *probes;
    std::vector<NeighbourPlan> found;
    for (const SurvivingEntry& e : layout.entries) {
        if (IsFatStart(plan, e.start)) continue;
        NeighbourPlan n{e.start, e.sectors, "", e.mbrType, e.gptType, true};
        // An entry the probe names nothing for stays a neighbour with an empty type; its table
        // types come from the entry either way.
        for (const ProbedStructure& p : probed)
            if (p.start == e.start) n.type = p.type;
        found.push_back(n);
    }
    const std::vector<Gap> gaps = Gaps(plan, findings, layout, facts);
    std::vector<std::pair<size_t, std::string>> seen;  // (gap, type) of what was taken
    for (const ProbedStructure& p : probed) {
        if (IsFatStart(plan, p.start)) continue;
        // Only sized neighbours have an extent yet. This also drops the probe result at an entry's
        // own start, which was merged above.
        const bool inside = std::any_of(found.begin(), found.end(), [&](const NeighbourPlan& n) {
            return n.sized && p.start >= n.start && p.start < n.End();
        });
        // Past a file system's start, its own backup superblocks look like it once more.
        const std::pair<size_t, std::string> key{GapOf(gaps, p.start), p.type};
        if (inside || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        found.push_back({p.start, 0, p.type, MbrTypeOfProbed(p.type), GptTypeOfProbed(p.type), false});
    }
    std::sort(found.begin(), found.end(), [](const NeighbourPlan& a, const NeighbourPlan& b) { return a.start < b.start; });
    // What no entry sizes runs up to the next thing found.
    std::vector<uint64_t> marks;
    for (const NeighbourPlan& n : found) marks.push_back(n.start);
    for (const EbrLink& link : layout.chain) marks.push_back(link.lba);
    // A skipped file system still ends a neighbour: its mark is the sector just before FAT copy 1,
    // as its geometry may be absent or unusable.
    for (size_t i = 0; i < plan.fileSystems.size(); ++i)
        marks.push_back(plan.fileSystems[i].Rebuilt() ? plan.fileSystems[i].geometry->start : findings[i].fat1Lba - 1);
    marks.push_back(UsableEnd(layout, facts));
    for (NeighbourPlan& n : found) {
        if (n.sized) continue;
        uint64_t next = facts.sectors;
        // Strictly greater, or a neighbour's own mark would give it no sectors. With marks 2048,
        // 10000 and 50000, the one at 2048 gets 7952 sectors.
        for (const uint64_t m : marks)
            if (m > n.start) next = std::min(next, m);
        n.sectors = next - n.start;
    }
    plan.neighbours = found;
}

}  // namespace host
