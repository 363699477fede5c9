#include "host/filesystem/rebuild/rebuild_plan.h"

#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/rebuild/file_system_rebuild.h"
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

// Clusters a FAT of `g` can describe.
uint64_t FatCapacity(const FatGeometry& g) { return FatEntryCapacity(g.type, size_t{g.fatSectors} * SECTOR_BYTES) - 2; }

// An inferred size is the most the FAT and the disk allow; a surviving table entry that
// starts where the file system does, and that the FAT can fill, tells its true size.
void FitToEntry(FileSystemPlan& fs, const std::vector<TableEntry>& entries) {
    FatGeometry& g = *fs.geometry;
    const uint64_t least = g.DataLba() - g.start + g.sectorsPerCluster;
    const uint64_t most = g.DataLba() - g.start + FatCapacity(g) * g.sectorsPerCluster;
    for (const TableEntry& e : entries)
        if (e.first == g.start && e.sectors >= least && e.sectors <= most && e.sectors != g.sectors) {
            fs.notes.push_back("its size, " + std::to_string(e.sectors) + " sectors, from the partition table there");
            g.sectors = e.sectors;
        }
}

bool SameFileSystem(const FatGeometry& a, const FatGeometry& b) {
    return a.start == b.start && a.sectors == b.sectors && a.type == b.type;
}

void JudgeFileSystems(RebuildPlan& plan, const std::vector<FileSystemFinding>& findings, const DiskFacts& facts,
                      DiskLayer& disk) {
    std::vector<bool> alive;
    const std::vector<TableEntry> entries = ExistingEntries(facts, disk);
    for (const FileSystemFinding& f : findings) {
        FileSystemPlan fs;
        fs.fat1Lba = f.fat1Lba;
        fs.geometry = f.geometry;
        if (!f.geometry) fs.skipped = f.reason.empty() ? "its geometry is not pinned down" : f.reason;
        if (fs.skipped.empty()) fs.skipped = UnusableGeometry(f, facts);
        if (fs.skipped.empty() && f.source == GeometrySource::Inferred) FitToEntry(fs, entries);
        alive.push_back(fs.skipped.empty());
        plan.fileSystems.push_back(fs);
    }
    for (size_t a = 0; a < findings.size(); ++a)
        for (size_t b = 0; b < findings.size() && plan.fileSystems[a].skipped.empty(); ++b) {
            if (b == a || !alive[b]) continue;
            const FatGeometry& ga = *plan.fileSystems[a].geometry;
            const FatGeometry& gb = *plan.fileSystems[b].geometry;
            if (SameFileSystem(ga, gb)) {
                if (b < a) plan.fileSystems[a].skipped = "the same file system as the FAT at sector " +
                                                         std::to_string(findings[b].fat1Lba) + " (rebuilt once)";
                continue;
            }
            plan.fileSystems[a].skipped = InsideOther(ga, gb);
        }
}

}  // namespace

RebuildPlan PlanRebuild(const std::vector<FileSystemFinding>& findings, const DiskFacts& facts, DiskLayer& disk) {
    RebuildPlan plan;
    JudgeFileSystems(plan, findings, facts, disk);
    for (size_t i = 0; i < findings.size(); ++i)
        if (plan.fileSystems[i].skipped.empty()) {
            std::vector<SectorWrite> writes = FileSystemWrites(*plan.fileSystems[i].geometry, findings[i].mergedFat,
                                                               facts.chs, static_cast<int>(i), disk);
            plan.writes.insert(plan.writes.end(), writes.begin(), writes.end());
        }
    PlanTable(plan, facts, disk);
    if (!plan.refusal.empty()) plan.writes.clear();
    return plan;
}

}  // namespace host
