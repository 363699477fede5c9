#include "host/filesystem/rebuild/rebuild_plan.h"

#include "host/filesystem/rebuild/file_system_bounds.h"
#include "host/filesystem/rebuild/file_system_rebuild.h"
#include "host/filesystem/rebuild/neighbour_search.h"
#include "host/filesystem/rebuild/table_rebuild.h"

namespace host {

namespace {

constexpr uint64_t MAX_FAT_SECTORS = 0xFFFFFFFF;

// Why the geometry of a finding cannot be written as it stands; none when it can.
SkipFact UnusableGeometry(const FileSystemFinding& f, const DiskFacts& facts) {
    const FatGeometry& g = *f.geometry;
    if (g.sectors == 0 || g.sectors > MAX_FAT_SECTORS || g.start + g.sectors > facts.sectors)
        return Skip(SkipReason::OffTheDisk, g.sectors, g.start, facts.sectors);
    if (g.fatCount == 0 || g.fatSectors == 0 || g.sectorsPerCluster == 0 || g.DataLba() >= g.start + g.sectors)
        return Skip(SkipReason::NoFatOrData);
    if (f.mergedFat.size() != size_t{g.fatSectors} * 512)
        return Skip(SkipReason::MergedFatSize, f.mergedFat.size() / 512, g.fatSectors);
    return {};
}

// Why file system `a` must not be written because of `b`, which is alive: its boot
// sector, reserved sectors or FATs lie inside `b`. None when they do not.
SkipFact InsideOther(const FatGeometry& a, const FatGeometry& b) {
    if (a.start >= b.start + b.sectors || b.start >= a.DataLba()) return {};
    return Skip(SkipReason::HeadInside, a.start, a.DataLba() - 1, 0, {PlaceKind::FileSystem, b.start, ""});
}

// A boot sector and a table entry need the start, which the files do not: one the disk does
// not pin down is not written on a formatter's habit.
SkipFact StartNotPinned(const FileSystemFinding& f) {
    SkipFact skip = Skip(SkipReason::StartNotPinnedDown, f.fat1Lba);
    skip.starts = f.startCandidates;
    return skip;
}

// A geometry the inference left open: its reason and candidates, as it gave them.
SkipFact NotPinned(const FileSystemFinding& f) {
    SkipFact skip = Skip(SkipReason::NotPinnedDown);
    skip.refusal = f.refusal;
    skip.candidates = f.candidates;
    return skip;
}

bool SameFileSystem(const FatGeometry& a, const FatGeometry& b) {
    return a.start == b.start && a.sectors == b.sectors && a.type == b.type;
}

void JudgeFileSystems(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, const DiskFacts& facts) {
    for (const FileSystemFinding& f : findings) {
        FileSystemPlan fs;
        fs.fat1Lba = f.fat1Lba;
        fs.geometry = f.geometry;
        if (!f.geometry) fs.skip = NotPinned(f);
        if (fs.Rebuilt()) fs.skip = UnusableGeometry(f, facts);
        if (fs.Rebuilt() && !f.startPinned) fs.skip = StartNotPinned(f);
        plan.fileSystems.push_back(fs);
    }
    for (size_t a = 0; a < findings.size(); ++a)
        for (size_t b = 0; b < a && plan.fileSystems[a].Rebuilt(); ++b)
            if (plan.fileSystems[b].Rebuilt() &&
                SameFileSystem(*plan.fileSystems[a].geometry, *plan.fileSystems[b].geometry))
                plan.fileSystems[a].skip = Skip(SkipReason::SameFileSystem, findings[b].fat1Lba);
}

// Once every extent is set: a file system whose boot sector or FATs lie inside another's
// extent is not written.
void SkipInsideOthers(RebuildPlan& plan) {
    std::vector<bool> alive;
    for (const FileSystemPlan& fs : plan.fileSystems) alive.push_back(fs.Rebuilt());
    for (size_t a = 0; a < plan.fileSystems.size(); ++a)
        for (size_t b = 0; b < plan.fileSystems.size() && plan.fileSystems[a].Rebuilt(); ++b)
            if (b != a && alive[b])
                plan.fileSystems[a].skip = InsideOther(*plan.fileSystems[a].geometry, *plan.fileSystems[b].geometry);
}

}  // namespace

RebuildPlan PlanRebuild(const std::vector<FileSystemFinding>& findings, const DiskFacts& facts, DiskLayer& disk) {
    RebuildPlan plan;
    JudgeFileSystems(plan, findings, facts);
    std::vector<uint64_t> starts;
    for (const FileSystemPlan& fs : plan.fileSystems)
        if (fs.Rebuilt()) starts.push_back(fs.geometry->start);
    const SurvivingLayout layout = ReadSurvivingLayout(disk, starts);
    FindNeighbours(plan, findings, layout, facts, disk);
    if (plan.refusal.Refused()) return plan;
    BoundFileSystems(plan, findings, layout, facts);
    SkipInsideOthers(plan);
    for (size_t i = 0; i < findings.size(); ++i)
        if (plan.fileSystems[i].Rebuilt()) {
            std::vector<SectorWrite> writes = FileSystemWrites(*plan.fileSystems[i].geometry, findings[i].mergedFat,
                                                               facts.chs, static_cast<int>(i), disk);
            plan.writes.insert(plan.writes.end(), writes.begin(), writes.end());
        }
    PlanTable(plan, layout, facts, disk);
    if (plan.refusal.Refused()) plan.writes.clear();
    return plan;
}

}  // namespace host
