/*
 * Builds the JSON object for a file system found on the disk. `FindingJson` describes the finding
 * alone and keeps the same keys whether or not its geometry is known, using null for what is not.
 * `FileSystemJson` starts from that object and adds where the FAT lies, then what the run listed
 * or recovered.
 */
#include "host/cli/reports/finding_json.h"

#include "host/cli/notices/finding_words.h"
#include "host/cli/reports/recovery_json.h"
#include "host/filesystem/find/inference.h"

namespace host {

namespace {

const char* SourceName(GeometrySource source) {
    switch (source) {
        case GeometrySource::BootSector: return "boot sector";
        case GeometrySource::BackupBootSector: return "backup boot sector";
        case GeometrySource::Inferred: return "inferred";
    }
    return "";
}

}  // namespace

nlohmann::ordered_json FindingJson(const FileSystemFinding& f) {
    using json = nlohmann::ordered_json;
    json o;
    const bool pinned = f.geometry.has_value();
    // Every geometry field goes through here, so an unpinned finding reports null and not the
    // values of a default geometry.
    const auto field = [&](auto value) { return pinned ? json(value) : json(nullptr); };
    // Gives the lines below a geometry to read in either case; `field` discards what they take
    // from it when nothing was pinned down.
    const FatGeometry g = f.geometry.value_or(FatGeometry{});
    o["pinned_down"] = pinned;
    o["type"] = field(FatTypeName(g.type));
    o["start"] = field(g.start);
    o["sectors"] = field(g.sectors);
    o["reserved"] = field(g.reservedSectors);
    o["fat_count"] = field(g.fatCount);
    o["fat_sectors"] = field(g.fatSectors);
    o["cluster_sectors"] = field(g.sectorsPerCluster);
    o["root_entries"] = field(g.rootEntries);
    // A root cluster exists only on FAT32; FAT12 and FAT16 keep the root folder in a fixed area,
    // so they get null.
    o["root_cluster"] = pinned && g.type == FatType::Fat32 ? json(g.rootCluster) : json(nullptr);
    o["clusters"] = field(g.ClusterCount());
    o["media"] = field(g.media);
    o["source"] = field(SourceName(f.source));
    o["settled"] = f.settled;
    // A start counts as pinned only along with the geometry, whatever `startPinned` holds.
    o["start_pinned_down"] = pinned && f.startPinned;
    o["start_candidates"] = f.startCandidates;
    // The counterpart of the geometry fields: filled in exactly when they are null.
    o["reason"] = pinned ? json(nullptr) : json(RefusalText(f.refusal, f.candidates));
    json candidates = json::array();  // the geometries left when not pinned down
    for (const FatGeometry& c : f.candidates)
        candidates.push_back({{"type", FatTypeName(c.type)}, {"cluster_sectors", c.sectorsPerCluster},
                              {"root_entries", c.rootEntries}, {"data_start", c.DataLba()}});
    o["candidates"] = candidates;
    o["evidence"] = EvidenceTexts(f.evidence);
    o["disputed_entries"] = f.disputedEntries;
    return o;
}

nlohmann::ordered_json FileSystemJson(const FileSystemFinding& finding, const FileSystemRun& run,
                                      const std::vector<FileSystemFinding>& findings, const std::string& recoverDir) {
    using json = nlohmann::ordered_json;
    json o = FindingJson(finding);
    // Always present, null for a FAT that lies in no other file system, whereas "listing" and
    // "recovery" are left out when there is nothing to report.
    o["inside"] = run.nesting ? NestingJson(*run.nesting, findings) : json(nullptr);
    // Must follow the line above, since it adds to the object made there. Testing `nesting` as
    // well keeps a null "inside" from being turned into an object by the second index.
    if (run.nesting && run.inFile) o["inside"]["in_file"] = FindingJson(*run.inFile);
    if (run.listing) o["listing"] = ListingJson(*run.listing);
    if (run.recovery) o["recovery"] = RecoveryJson(*run.recovery, recoverDir);
    // `Recover` stores this reason in place of a recovery when the geometry is unknown. The same
    // key then holds zero counts and the error, so the FAT is still accounted for.
    if (run.notRecovered)
        o["recovery"] = {{"folder", nullptr}, {"files_recovered", 0}, {"bytes", 0}, {"files_marked", 0}, {"failed", 0},
                         {"error", "its file system cannot be pinned down: " + *run.notRecovered}, {"files", json::array()}};
    return o;
}

}  // namespace host
