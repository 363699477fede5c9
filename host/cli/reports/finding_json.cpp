#include "host/cli/reports/finding_json.h"

#include "host/filesystem/find/inference.h"

namespace host {

nlohmann::ordered_json FindingJson(const FileSystemFinding& f) {
    using json = nlohmann::ordered_json;
    json o;
    const bool pinned = f.geometry.has_value();
    const auto field = [&](auto value) { return pinned ? json(value) : json(nullptr); };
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
    o["root_cluster"] = pinned && g.type == FatType::Fat32 ? json(g.rootCluster) : json(nullptr);
    o["clusters"] = field(g.ClusterCount());
    o["media"] = field(g.media);
    o["source"] = field(SourceName(f.source));
    o["settled"] = f.settled;
    o["start_pinned_down"] = pinned && f.startPinned;
    o["start_candidates"] = f.startCandidates;
    o["reason"] = pinned ? json(nullptr) : json(f.reason);
    json candidates = json::array();  // the geometries left when not pinned down
    for (const FatGeometry& c : f.candidates)
        candidates.push_back({{"type", FatTypeName(c.type)}, {"cluster_sectors", c.sectorsPerCluster},
                              {"root_entries", c.rootEntries}, {"data_start", c.DataLba()}});
    o["candidates"] = candidates;
    o["evidence"] = f.evidence;
    o["disputed_entries"] = f.disputedEntries;
    return o;
}

}  // namespace host
