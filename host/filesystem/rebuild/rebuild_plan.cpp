#include "host/filesystem/rebuild/rebuild_plan.h"

#include "host/filesystem/rebuild/file_system_bounds.h"
#include "host/filesystem/rebuild/file_system_rebuild.h"
#include "host/filesystem/rebuild/neighbour_search.h"
#include "host/filesystem/rebuild/table_rebuild.h"

namespace host {

namespace {

constexpr uint64_t MAX_FAT_SECTORS = 0xFFFFFFFF;

// Why the geometry of a finding cannot be written as it stands; empty when it can.
std::string UnusableGeometry(const FileSystemFinding& f, const DiskFacts& facts) {
    const FatGeometry& g = *f.geometry;
    if (g.sectors == 0 || g.sectors > MAX_FAT_SECTORS || g.start + g.sectors > facts.sectors)
        return "its geometry (" + std::to_string(g.sectors) + " sectors from sector " + std::to_string(g.start) +
               ") does not fit the disk of " + std::to_string(facts.sectors) + " sectors";
    if (g.fatCount == 0 || g.fatSectors == 0 || g.sectorsPerCluster == 0 || g.DataLba() >= g.start + g.sectors)
        return "its geometry leaves no FAT or no data area";
    if (f.mergedFat.size() != size_t{g.fatSectors} * 512)
        return "its merged FAT has " + std::to_string(f.mergedFat.size() / 512) + " sectors, its geometry " +
               std::to_string(g.fatSectors);
    return "";
}

// Why file system `a` must not be written because of `b`, which is alive: its boot
// sector, reserved sectors or FATs lie inside `b`. Empty when they do not.
std::string InsideOther(const FatGeometry& a, const FatGeometry& b) {
    if (a.start >= b.start + b.sectors || b.start >= a.DataLba()) return "";
    return "its boot sector and FATs (sectors " + std::to_string(a.start) + "-" + std::to_string(a.DataLba() - 1) +
           ") lie inside the file system at sector " + std::to_string(b.start);
}

// A boot sector and a table entry need the start, which the files do not: one the disk does
// not pin down is not written on a formatter's habit.
std::string StartNotPinned(const FileSystemFinding& f) {
    std::string starts;
    for (size_t i = 0; i < f.startCandidates.size(); ++i)
        starts += (i == 0 ? "" : i + 1 == f.startCandidates.size() ? " or " : ", ") + std::to_string(f.startCandidates[i]);
    return "its start is not pinned down (no boot sector, partition table entry or FSInfo sector says where" +
           (starts.empty() ? "" : "; sector " + starts + " may be its first") + "); settle it with --geometry " +
           std::to_string(f.fat1Lba) + ":start=S";
}

bool SameFileSystem(const FatGeometry& a, const FatGeometry& b) {
    return a.start == b.start && a.sectors == b.sectors && a.type == b.type;
}

void JudgeFileSystems(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, const DiskFacts& facts) {
    for (const FileSystemFinding& f : findings) {
        FileSystemPlan fs;
        fs.fat1Lba = f.fat1Lba;
        fs.geometry = f.geometry;
        if (!f.geometry) fs.skipped = f.reason.empty() ? "its geometry is not pinned down" : f.reason;
        if (fs.skipped.empty()) fs.skipped = UnusableGeometry(f, facts);
        if (fs.skipped.empty() && !f.startPinned) {
            fs.skipped = StartNotPinned(f);
            fs.skipReason = SkipReason::StartNotPinnedDown;
        }
        plan.fileSystems.push_back(fs);
    }
    for (size_t a = 0; a < findings.size(); ++a)
        for (size_t b = 0; b < a && plan.fileSystems[a].skipped.empty(); ++b)
            if (plan.fileSystems[b].skipped.empty() &&
                SameFileSystem(*plan.fileSystems[a].geometry, *plan.fileSystems[b].geometry))
                plan.fileSystems[a].skipped = "the same file system as the FAT at sector " +
                                              std::to_string(findings[b].fat1Lba) + " (rebuilt once)";
}

// Once every extent is set: a file system whose boot sector or FATs lie inside another's
// extent is not written.
void SkipInsideOthers(RebuildPlan& plan) {
    std::vector<bool> alive;
    for (const FileSystemPlan& fs : plan.fileSystems) alive.push_back(fs.skipped.empty());
    for (size_t a = 0; a < plan.fileSystems.size(); ++a)
        for (size_t b = 0; b < plan.fileSystems.size() && plan.fileSystems[a].skipped.empty(); ++b)
            if (b != a && alive[b])
                plan.fileSystems[a].skipped = InsideOther(*plan.fileSystems[a].geometry, *plan.fileSystems[b].geometry);
}

}  // namespace

RebuildPlan PlanRebuild(const std::vector<FileSystemFinding>& findings, const DiskFacts& facts, DiskLayer& disk) {
    RebuildPlan plan;
    JudgeFileSystems(plan, findings, facts);
    std::vector<uint64_t> starts;
    for (const FileSystemPlan& fs : plan.fileSystems)
        if (fs.skipped.empty()) starts.push_back(fs.geometry->start);
    const SurvivingLayout layout = ReadSurvivingLayout(disk, starts);
    FindNeighbours(plan, findings, layout, facts, disk);
    if (!plan.refusal.empty()) return plan;
    BoundFileSystems(plan, findings, layout, facts);
    SkipInsideOthers(plan);
    for (size_t i = 0; i < findings.size(); ++i)
        if (plan.fileSystems[i].skipped.empty()) {
            std::vector<SectorWrite> writes = FileSystemWrites(*plan.fileSystems[i].geometry, findings[i].mergedFat,
                                                               facts.chs, static_cast<int>(i), disk);
            plan.writes.insert(plan.writes.end(), writes.begin(), writes.end());
        }
    PlanTable(plan, layout, facts, disk);
    if (!plan.refusal.empty()) plan.writes.clear();
    return plan;
}

}  // namespace host
