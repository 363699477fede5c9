/*
 * Builds the one-line report of a file system found, branching on whether it has a geometry. With
 * one, the line states type, cluster size, root, extent and source; without one, it joins the two
 * halves that NotPinnedLine returns. Clauses about refusals and candidates come from
 * finding_words.
 */
#include "host/cli/notices/finding_line.h"

#include "host/bytes/number_text.h"
#include "host/cli/notices/finding_words.h"
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

// A start no evidence pins down: the sectors that fit, and how to settle it.
std::string StartNotPinnedText(const FileSystemFinding& f) {
    // The option repeats the FAT's sector through std::to_string, without the grouping commas of
    // the prose, so that it can be typed back as a plain number.
    return "; its start is not pinned down (sector " + Listed(f.startCandidates, " or ") + "), which its files do not need and --rebuild does;"
           " settle it with --geometry " + std::to_string(f.fat1Lba) + ":start=S";
}

}  // namespace

std::pair<std::string, std::string> NotPinnedLine(const FileSystemFinding& f) {
    const std::string head = "FAT at sector " + Grouped(f.fat1Lba) + ": its file system cannot be pinned down: " + RefusalHead(f.refusal);
    // The first candidate decides whether root=M is asked for, as FAT32 has no fixed root size.
    // Without candidates there is no hint.
    const std::string settle = f.candidates.empty() ? ""
                               : "; settle it with --geometry " + std::to_string(f.fat1Lba) + ":cluster=N" +
                                     (f.candidates.front().type == FatType::Fat32 ? "" : ",root=M") + "[,start=S]";
    if (f.refusal.kind == RefusalKind::None) return {head + settle, ""};
    const std::string detail = RefusalDetail(f.refusal, f.candidates);
    // Dropping the hint along with an empty detail loses nothing: the detail is empty only when
    // there are no candidates, and then the hint is empty too.
    return {head, detail.empty() ? "" : detail + settle};
}

std::string FindingLine(const FileSystemFinding& f) {
    const std::string at = "at sector " + Grouped(f.fat1Lba);
    if (!f.geometry) {
        const auto [head, rest] = NotPinnedLine(f);
        return rest.empty() ? head : head + ": " + rest;
    }
    const FatGeometry& g = *f.geometry;
    std::string line = std::string(FatTypeName(g.type)) + " " + at + ": " + Grouped(g.sectorsPerCluster) +
                       (g.sectorsPerCluster == 1 ? " sector a cluster, " : " sectors a cluster, ");
    line += g.type == FatType::Fat32 ? "root folder at cluster " + Grouped(g.rootCluster)
                                     : Grouped(g.rootEntries) + " root entries";
    line += ", " + Grouped(g.sectors) + " sectors from sector " + Grouped(g.start) + "; ";
    switch (f.source) {
        case GeometrySource::BootSector: return line + "from its boot sector";
        case GeometrySource::BackupBootSector: return line + "from its backup boot sector";
        case GeometrySource::Inferred:
            // Only an inferred geometry can get the note on its start; the boot sector cases
            // return before startPinned is looked at.
            return line + (f.settled ? "as --geometry settles it, the folders agreeing" : "inferred from the folders") +
                   (f.startPinned ? "" : StartNotPinnedText(f));
    }
    return line;
}

}  // namespace host
