#include "host/filesystem/find/inference.h"

#include <algorithm>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/fat_merge.h"
#include "host/filesystem/find/folder_check.h"
#include "host/filesystem/find/geometry_inference.h"

namespace host {

namespace {

constexpr uint64_t BOOT_SEARCH_SECTORS = 4096;  // reserved sectors sought before a FAT
constexpr int MAX_MERGE_ROUNDS = 4;

bool Matches(const FatGeometry& g, const FatPlace& p, uint8_t media) {
    return g.FatLba(0) == p.fat1Lba && g.fatSectors == p.fatSectors && g.fatCount >= 2 && g.FatLba(1) == p.fat2Lba &&
           g.media == media && g.start >= p.lowLba;
}

// A boot sector before the FAT that states this FAT: the file system's own, else FAT32's
// backup (its start is the backup's sector less the backup's place).
bool FindBootSector(DiskLayer& disk, const FatPlace& p, uint8_t media, FileSystemFinding& finding) {
    const uint64_t from = std::max(p.lowLba, p.fat1Lba - std::min(p.fat1Lba, BOOT_SEARCH_SECTORS));
    const uint32_t count = static_cast<uint32_t>(p.fat1Lba - from);
    std::vector<uint8_t> bytes(size_t{count} * SECTOR_BYTES);
    if (count == 0 || !disk.Read(from, count, bytes.data())) return false;
    for (uint32_t i = count; i-- > 0;)
        if (const auto g = ParseBootSector(bytes.data() + size_t{i} * SECTOR_BYTES, from + i); g && Matches(*g, p, media)) {
            finding.geometry = g;
            finding.source = GeometrySource::BootSector;
            finding.evidence.push_back(BootSectorFact{from + i, false});
            return true;
        }
    for (uint32_t i = count; i-- > 0;) {
        auto g = ParseBootSector(bytes.data() + size_t{i} * SECTOR_BYTES, 0);
        if (!g || g->type != FatType::Fat32 || g->backupBootSector == 0 || from + i < g->backupBootSector) continue;
        g->start = from + i - g->backupBootSector;
        if (!Matches(*g, p, media)) continue;
        finding.geometry = g;
        finding.source = GeometrySource::BackupBootSector;
        finding.evidence.push_back(BootSectorFact{from + i, true});
        return true;
    }
    return false;
}

// The two copies merged before the geometry is known: as the first entries say the type
// is, over every entry the FAT holds.
MergedFat FirstMerge(const FatCopy& one, const FatCopy& two) {
    const FatCopy& first = !one.usable.empty() && one.usable[0] ? one : two;
    const std::vector<FatType> types = TypesOfFirstEntries(first.bytes);
    const FatType type = types.empty() ? FatType::Fat16 : types[0];
    return MergeFatCopies(one, two, type, FatEntryCapacity(type, one.bytes.size()) - 2);
}

FileSystemFinding Find(DiskLayer& disk, const FatPlace& place, const std::optional<SettledGeometry>& settled) {
    FileSystemFinding finding;
    finding.fat1Lba = place.fat1Lba;
    finding.fat2Lba = place.fat2Lba;
    finding.fatSize = place.fatSectors;
    const FatCopy one = ReadFatCopy(disk, place.fat1Lba, place.fatSectors);
    const FatCopy two = ReadFatCopy(disk, place.fat2Lba, place.fatSectors);
    const MergedFat first = FirstMerge(one, two);
    if (!FindBootSector(disk, place, first.bytes[0], finding)) {
        Inference inference = InferGeometry(disk, place, first.bytes, settled);
        finding.geometry = inference.geometry;
        finding.refusal = inference.refusal;
        finding.candidates = inference.candidates;
        finding.evidence = inference.evidence;
        finding.startPinned = !finding.geometry || inference.startPinned;
        finding.startCandidates = inference.startCandidates;
        finding.source = GeometrySource::Inferred;
        finding.settled = settled.has_value() && finding.geometry.has_value();
    }
    if (!finding.geometry) return finding;
    // The first clusters the folders name tell a free entry of a damaged copy from a free
    // cluster; each merge may reach folders the one before cut off.
    const FatGeometry& g = *finding.geometry;
    MergedFat merged = MergeFatCopies(one, two, g.type, g.ClusterCount());
    size_t named = 0;
    for (int round = 0; round < MAX_MERGE_ROUNDS; ++round) {
        const FolderCheck folders = CheckFolders(disk, g, merged.bytes);
        if (round > 0 && folders.firstClusters.size() <= named) break;
        named = folders.firstClusters.size();
        merged = MergeFatCopies(one, two, g.type, g.ClusterCount(), folders.firstClusters);
    }
    finding.evidence.push_back(FolderWalkFact{CheckFolders(disk, g, merged.bytes), true});
    finding.mergedFat = std::move(merged.bytes);
    finding.disputedEntries = std::move(merged.disputedEntries);
    return finding;
}

// The sector after the last cluster a pinned-down file system gives out.
uint64_t UsedEnd(const FileSystemFinding& f) {
    const FatGeometry& g = *f.geometry;
    for (uint32_t c = g.ClusterCount() + 2; c-- > 2;)
        if (ReadFatEntry(f.mergedFat.data(), f.mergedFat.size(), g.type, c) != 0) return g.ClusterLba(c + 1);
    return g.DataLba();
}

// A file system after `before` (not within it) starts past the clusters `before` has in use.
void StartPast(FatPlace& p, const FileSystemFinding& before) {
    if (!before.geometry || before.mergedFat.empty() || before.fat1Lba >= p.fat1Lba) return;
    if (before.geometry->start + before.geometry->sectors > p.fat1Lba) return;
    const uint64_t end = UsedEnd(before);
    if (end < p.fat1Lba) p.lowLba = std::max(p.lowLba, end);
}

// An inferred file system ends where the next one starts at the latest.
void ClampToNext(std::vector<FileSystemFinding>& findings) {
    for (FileSystemFinding& f : findings) {
        if (!f.geometry || f.source != GeometrySource::Inferred) continue;
        for (const FileSystemFinding& next : findings)
            if (&next != &f && next.geometry && next.geometry->start > f.geometry->start &&
                f.geometry->start + f.geometry->sectors > next.geometry->start) {
                FatGeometry& g = *f.geometry;
                const uint64_t clusters = (next.geometry->start - std::min(next.geometry->start, g.DataLba())) / g.sectorsPerCluster;
                g.sectors = g.DataLba() - g.start + clusters * g.sectorsPerCluster;
                f.evidence.push_back(NextFileSystemFact{next.geometry->start});
            }
    }
}

}  // namespace

std::vector<FileSystemFinding> FindFileSystems(DiskLayer& disk, const std::vector<platform::FatRowNote>& rows,
                                               const std::vector<SettledGeometry>& settled) {
    std::vector<FatPlace> places;
    for (const platform::FatRowNote& row : rows) {
        if (!row.secondFound || row.fat1Start < 0 || row.fatSize <= 0) continue;
        const uint64_t fat1 = static_cast<uint64_t>(row.fat1Start);
        if (std::any_of(places.begin(), places.end(), [&](const FatPlace& p) { return p.fat1Lba == fat1; })) continue;
        if (fat1 + 2 * uint64_t(row.fatSize) > disk.SectorCount()) continue;
        places.push_back({fat1, static_cast<uint64_t>(row.fat2Start), static_cast<uint32_t>(row.fatSize), 0, disk.SectorCount()});
    }
    // Each file system lies between the FATs before and after its own.
    for (FatPlace& p : places)
        for (const FatPlace& other : places) {
            if (other.fat1Lba < p.fat1Lba) p.lowLba = std::max(p.lowLba, other.fat2Lba + other.fatSectors);
            if (other.fat1Lba > p.fat1Lba) p.limitLba = std::min(p.limitLba, other.fat1Lba - 1);
        }
    std::vector<FileSystemFinding> findings;
    for (FatPlace& p : places) {
        for (const FileSystemFinding& before : findings) StartPast(p, before);
        const auto given = std::find_if(settled.begin(), settled.end(), [&](const SettledGeometry& s) { return s.fat1Lba == p.fat1Lba; });
        findings.push_back(Find(disk, p, given == settled.end() ? std::nullopt : std::optional<SettledGeometry>(*given)));
    }
    ClampToNext(findings);
    return findings;
}

}  // namespace host
