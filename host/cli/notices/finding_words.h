// The words of what the inference of a file system found: its evidence, where it starts,
// and why a geometry is refused. The stderr lines, the JSON, the map and the rebuild's
// notes all take them from here.
#pragma once

#include <string>
#include <vector>

#include "host/filesystem/find/file_system.h"

namespace host {

// "FAT16, 4 sectors a cluster with 512 root entries", "FAT32, 1 sector a cluster".
std::string CandidateText(const FatGeometry& candidate);

// "checked 3 folders and 12 files: 14 chains end, 0 broken, ...".
std::string FolderCountsText(const FolderCounts& counts);

// "starts at sector 63: the partition table's entry for it says so".
std::string StartText(const StartChoice& start);

// One fact a geometry rests on, in one line.
std::string EvidenceText(const EvidenceFact& fact);
std::vector<std::string> EvidenceTexts(const std::vector<EvidenceFact>& facts);

// Why a geometry is refused, in its first clause ("several geometries fit the FAT and the
// folders equally"); "" for none.
std::string RefusalHead(const GeometryRefusal& refusal);

// What follows the first clause: the folder walk that found too many faults, then the
// first of `candidates` ("FAT16, ...; FAT16, ...; and 3 more"); "" when nothing does.
std::string RefusalDetail(const GeometryRefusal& refusal, const std::vector<FatGeometry>& candidates);

// The whole reason: the first clause, then ": " and the detail where there is one.
std::string RefusalText(const GeometryRefusal& refusal, const std::vector<FatGeometry>& candidates);

}  // namespace host
