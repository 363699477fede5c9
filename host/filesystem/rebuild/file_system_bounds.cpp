/*
 * Settles where each file system of the plan ends, or skips it with a reason. Overlapping pairs
 * are resolved first, since the landmarks built next depend on which file systems are still to be
 * rebuilt. Each of those is then held against the nearest landmark after its start: a size its
 * boot sector states is only checked, an inferred one is worked out anew. The plan's file systems
 * and the findings run in parallel, so one index serves both.
 */
#include "host/filesystem/rebuild/file_system_bounds.h"

#include <algorithm>
#include <limits>

#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

// FAT's type follows from its cluster count alone, so one cluster above these limits would make a
// FAT12 read as FAT16, or a FAT16 as FAT32.
uint64_t MaxClusters(FatType type) {
    switch (type) {
        case FatType::Fat12: return FAT16_LEAST_CLUSTERS - 1;
        case FatType::Fat16: return FAT32_LEAST_CLUSTERS - 1;
        case FatType::Fat32: return 0x0FFFFFF5;
    }
    return 0;
}

// Something on the disk that a file system before it must not run into.
struct Landmark {
    uint64_t start = 0;
    DiskPlace what;
    uint64_t fat1 = 0;  // the FAT row's copy 1 where it stands for a file system not rebuilt
};

// Asked anew at each use, as skips are set along the way; a geometry is dereferenced only where
// this holds.
bool Alive(const RebuildPlan& plan, size_t i) { return plan.fileSystems[i].Rebuilt(); }

std::vector<Landmark> Landmarks(const RebuildPlan& plan, const std::vector<FileSystemFinding>& findings,
                                const SurvivingLayout& layout, const DiskFacts& facts) {
    std::vector<Landmark> marks;
    for (const NeighbourPlan& n : plan.neighbours) marks.push_back({n.start, {PlaceKind::Neighbour, n.start, n.type}});
    for (const EbrLink& link : layout.chain) marks.push_back({link.lba, {PlaceKind::Ebr, link.lba, ""}});
    if (layout.extended) {
        const uint64_t start = layout.extended->start;
        marks.push_back({start, {PlaceKind::Extended, start, ""}});
        // The end is a landmark too, so that a logical drive does not grow out of its extended
        // partition.
        marks.push_back({layout.extended->End(), {PlaceKind::ExtendedEnd, start, ""}});
    }
    for (size_t i = 0; i < plan.fileSystems.size(); ++i) {
        const uint64_t fat1 = findings[i].fat1Lba;
        if (Alive(plan, i)) {
            const uint64_t start = plan.fileSystems[i].geometry->start;
            marks.push_back({start, {PlaceKind::FileSystem, start, ""}});
        } else {
            // The start of a file system not rebuilt is not relied on, but its boot sector lies
            // before its FAT, so the sector just before copy 1 is the latest place it can begin.
            marks.push_back({fat1 - 1, {PlaceKind::BootSectorBeforeFat, fat1, ""}, fat1});
        }
    }
    const uint64_t usable = UsableEnd(layout, facts);
    marks.push_back({usable, usable == facts.sectors ? DiskPlace{PlaceKind::DiskEnd, usable, ""}
                                                     : DiskPlace{PlaceKind::GptBackup, usable, ""}});
    return marks;
}

// Tells whether a landmark's FAT is merely one of this file system's own copies, which must not
// bound it.
bool OwnFat(const FatGeometry& g, uint64_t lba) {
    for (uint32_t copy = 0; copy < g.fatCount; ++copy)
        if (g.FatLba(copy) == lba) return true;
    return false;
}

uint64_t InUseEnd(const RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, size_t i) {
    const FatGeometry& g = *plan.fileSystems[i].geometry;
    // At least one cluster is counted even when the FAT marks none: with data from sector 500 and
    // 8 sectors per cluster, the end is never below 508.
    return std::max(ClustersInUseEnd(g, findings[i].mergedFat), g.DataLba() + g.sectorsPerCluster);
}

// The sectors file system `i` surely takes: as many as its boot sector gives, else up
// to its last cluster in use.
uint64_t SureEnd(const RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, size_t i) {
    const FatGeometry& g = *plan.fileSystems[i].geometry;
    return findings[i].source == GeometrySource::Inferred ? InUseEnd(plan, findings, i) : g.start + g.sectors;
}

// A file system whose start lies among the sectors another one before it surely takes
// cannot both be as found: the one whose geometry was inferred (else the later) is skipped.
void SkipOverlappingStarts(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings) {
    std::vector<size_t> order;
    for (size_t i = 0; i < plan.fileSystems.size(); ++i)
        if (Alive(plan, i)) order.push_back(i);
    // In order of start, a pair overlaps exactly when the later start falls before the earlier
    // one's sure end, so each is compared only with those after it.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return plan.fileSystems[a].geometry->start < plan.fileSystems[b].geometry->start;
    });
    for (size_t x = 0; x < order.size(); ++x)
        for (size_t y = x + 1; y < order.size() && Alive(plan, order[x]); ++y) {
            const size_t a = order[x], b = order[y];
            if (!Alive(plan, b)) continue;
            const uint64_t sure = SureEnd(plan, findings, a);
            const FatGeometry& ga = *plan.fileSystems[a].geometry;
            const FatGeometry& gb = *plan.fileSystems[b].geometry;
            // The sure end is one past the last sector taken, so a file system starting right on
            // it does not overlap.
            if (gb.start >= sure) continue;
            const bool inferredA = findings[a].source == GeometrySource::Inferred;
            if (inferredA && findings[b].source != GeometrySource::Inferred)
                plan.fileSystems[a].skip = Skip(SkipReason::UsedPastStated, sure - 1, 0, 0, {PlaceKind::FileSystem, gb.start, ""});
            else if (inferredA)
                plan.fileSystems[b].skip = Skip(SkipReason::StartAmongUsed, gb.start, sure - 1, 0,
                                            {PlaceKind::FileSystem, ga.start, ""});
            else
                plan.fileSystems[b].skip = Skip(SkipReason::HeadInside, gb.start, gb.DataLba() - 1, 0,
                                            {PlaceKind::FileSystem, ga.start, ""});
        }
}

// Sets the extent of file system `i` by the rules above, or skips it with the reason.
void Bound(RebuildPlan& plan, size_t i, const std::vector<FileSystemFinding>& findings,
           const std::vector<Landmark>& marks, const SurvivingLayout& layout, const DiskFacts& facts) {
    FileSystemPlan& fs = plan.fileSystems[i];
    FatGeometry& g = *fs.geometry;
    const uint64_t used = InUseEnd(plan, findings, i);
    const Landmark* next = nullptr;
    for (const Landmark& m : marks) {
        // Drops the file system's own start mark along with everything before it.
        if (m.start <= g.start || (m.fat1 != 0 && OwnFat(g, m.fat1))) continue;
        if (next == nullptr || m.start < next->start) next = &m;
    }
    // The reserved sectors, FATs and root folder must fit before the next landmark whatever the
    // size.
    if (next != nullptr && next->start < g.DataLba())
        return void(fs.skip = Skip(SkipReason::HeadRunsInto, g.start, g.DataLba() - 1, 0, next->what));
    if (next != nullptr && next->start < used) return void(fs.skip = Skip(SkipReason::UsedRunsPast, used - 1, 0, 0, next->what));
    const uint64_t limit = next != nullptr ? next->start : facts.sectors;
    // A stated size is never trimmed: it fits before the limit or the file system is skipped.
    if (findings[i].source != GeometrySource::Inferred) {
        if (g.start + g.sectors > limit)
            fs.skip = Skip(SkipReason::StatedSizePast, g.sectors, g.start + g.sectors - 1, 0, next->what);
        return;
    }
    const uint64_t furthest = std::min(FurthestEnd(g), limit);
    uint64_t end = 0;
    FileSystemNote note = Note(FsNoteKind::Size);
    // An entry counts only if it starts on the same sector, covers the clusters in use and stays
    // within what the FAT and the limit allow.
    for (const SurvivingEntry& e : layout.entries)
        if (e.start == g.start && e.End() >= used && e.End() <= furthest) end = e.End(), note.size = SizeSource::TableEntry;
    // A landmark beyond the FAT's reach says nothing of the size, so the alignment decides below.
    if (end == 0 && next != nullptr && next->start <= FurthestEnd(g))
        end = next->start, note.size = SizeSource::UpToPlace, note.place = next->what;
    if (end == 0) {
        const uint64_t cylinder = uint64_t{facts.chs.heads} * facts.chs.sectorsPerTrack;
        const uint64_t offset = g.start % cylinder;
        // A start on a cylinder, or one track into it, marks the DOS layout. With 255 heads and 63
        // sectors a cylinder is 16,065 sectors, so a start of 63 qualifies, and a furthest end of
        // 100,000 is rounded down to 96,390.
        const bool dos = offset == 0 || offset == facts.chs.sectorsPerTrack;
        const uint64_t unit = dos ? cylinder : g.start % MIB_SECTORS == 0 ? MIB_SECTORS : 0;
        end = unit != 0 ? furthest / unit * unit : furthest;
        note.size = unit == 0 ? SizeSource::FatReach : dos ? SizeSource::CylinderBoundary : SizeSource::MibBoundary;
        // Rounding down may cut into clusters in use; the unrounded end is taken then.
        if (end < used) end = furthest, note.size = SizeSource::FatReach;
    }
    if (end - g.start == g.sectors) return;
    g.sectors = end - g.start;
    note.number = g.sectors;
    fs.notes.push_back(note);
}

}  // namespace

uint64_t ClustersInUseEnd(const FatGeometry& g, const std::vector<uint8_t>& fat) {
    const uint32_t entries = FatEntryCapacity(g.type, fat.size());
    // Runs from the last entry down to 2, as entries 0 and 1 stand for no cluster; the first one
    // found in use is the highest.
    for (uint32_t c = entries; c-- > 2;) {
        const uint32_t v = ReadFatEntry(fat.data(), fat.size(), g.type, c);
        if (v == 0) continue;
        // A value that is neither a mark nor a link inside the table is passed over, so a damaged
        // entry does not stretch the file system.
        if (EndsChain(g.type, v) || v == BadClusterMark(g.type) || (v >= 2 && v < entries))
            return g.ClusterLba(c) + g.sectorsPerCluster;
    }
    return g.DataLba();
}

uint64_t FurthestEnd(const FatGeometry& g) {
    const uint64_t entries = FatEntryCapacity(g.type, size_t{g.fatSectors} * 512);
    const uint64_t clusters = std::min<uint64_t>(entries > 2 ? entries - 2 : 0, MaxClusters(g.type));
    // Up to a cluster less one sector may trail without adding a cluster. A FAT16 of 200 sectors
    // has 51,200 entries, so 51,198 clusters; at 4 sectors each the end lies 204,792 + 3 sectors
    // past the data area's start.
    return g.DataLba() + clusters * g.sectorsPerCluster + g.sectorsPerCluster - 1;
}

uint64_t UsableEnd(const SurvivingLayout& layout, const DiskFacts& facts) {
    // The backup header takes the last sector and its entry array lies before it. With an array of
    // 32 sectors, a disk of 100,000 gives 99,967, one past the last usable sector. The size test
    // keeps the subtraction from wrapping.
    if ((layout.gpt || layout.showsGpt) && facts.sectors > 1 + GPT_ARRAY_SECTORS)
        return facts.sectors - 1 - GPT_ARRAY_SECTORS;
    return facts.sectors;
}

void BoundFileSystems(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings,
                      const SurvivingLayout& layout, const DiskFacts& facts) {
    SkipOverlappingStarts(plan, findings);
    // Taken once for the whole loop: a file system skipped while being bounded still limits the
    // others by its start.
    const std::vector<Landmark> marks = Landmarks(plan, findings, layout, facts);
    for (size_t i = 0; i < plan.fileSystems.size(); ++i)
        if (Alive(plan, i)) Bound(plan, i, findings, marks, layout, facts);
}

}  // namespace host
