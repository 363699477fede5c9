/*
 * Turns the facts and refusals gathered about a file system into the English clauses that longer
 * messages are joined from. Evidence goes through one visitor, which picks the wording by the type
 * the variant holds. A refusal is worded by its kind in two parts, a head saying what failed and a
 * detail naming the candidate geometries; the detail may be empty, which callers test before they
 * add a separator. Nothing is kept between calls, so each text depends on its arguments alone.
 */
#include "host/cli/notices/finding_words.h"

#include <variant>

#include "host/bytes/number_text.h"
#include "host/filesystem/find/disk_bytes.h"
#include "host/filesystem/find/fat_entries.h"

namespace host {

namespace {

constexpr size_t MAX_CANDIDATES_NAMED = 6;
// Shared by the four remnant reasons in StartWhy, which each add their own verb after it.
constexpr char REMNANT[] = "what is left of its boot sector (its jump, its formatter's name and its signature)";

// Each text is a noun phrase, because DecidedText sets it after "decided by" and may join several
// with commas and "and".
const char* DecidingText(DecidingFact fact) {
    switch (fact) {
        case DecidingFact::Settled: return "--geometry";
        case DecidingFact::Folders: return "the folders found by their '.' and '..' entries";
        case DecidingFact::LinkedPairs: return "the pairs of folders one of whose '..' names the other";
        case DecidingFact::Chains: return "the files' chains against their sizes";
        case DecidingFact::ZeroedRoot: return "the zeroed root folder ending where cluster 2 begins";
        case DecidingFact::FatSizeToBound: return "the FAT's size against the clusters up to the bound";
        case DecidingFact::FatNoLarger: return "the FAT no larger than its clusters need";
    }
    // Reached only by a value that no case names; the sentence around it then simply lacks this
    // part.
    return "";
}

// The boundary a start not pinned down lies on.
const char* PlaceText(uint64_t start) {
    // The order matters: 0 is a multiple of everything, so it is tested first, and a start on both
    // a MiB and a track boundary is called a MiB boundary. The last text is the fallback for any
    // other start, with no check against the FAT's own sector.
    return start == 0 ? "the disk's first sector"
           : start % MIB_SECTORS == 0 ? "a 1 MiB boundary"
           : start % TRACK_SECTORS == 0 ? "a track boundary"
                                         : "the sector before the FAT";
}

// The reason alone, without the sector it speaks of; StartText puts that in front. Only FsInfoOwn
// and FsInfoBackup read fsInfoLba, so it has to be filled in for those two.
std::string StartWhy(const StartChoice& s) {
    switch (s.reason) {
        case StartReason::Settled: return "as --geometry settles";
        case StartReason::PartitionEntry: return "the partition table's entry for it says so";
        case StartReason::DiskFirstSector: return "the disk's first sector, the only one before its FAT";
        case StartReason::OnlySectorBetween: return "the only sector between the file system before it and its FAT";
        case StartReason::FsInfoAndBackup: return "its FSInfo sector and the backup follow there";
        case StartReason::FsInfoOwn:
            return "an FSInfo sector at sector " + Grouped(s.fsInfoLba) + " (its own: the other place lies outside)";
        case StartReason::FsInfoBackup:
            return "an FSInfo sector at sector " + Grouped(s.fsInfoLba) + " (the backup: the other place lies outside)";
        case StartReason::FsInfoEither: return "an FSInfo sector may be its own or the backup";
        case StartReason::Remnant: return std::string(REMNANT) + " lies there";
        case StartReason::RemnantAndBackup: return std::string(REMNANT) + " lies there, and its backup 6 sectors on";
        case StartReason::RemnantNoRoomForBackup: return std::string(REMNANT) + " lies there, with no room for it to be the backup";
        case StartReason::RemnantEither: return std::string(REMNANT) + " may be its own or the backup";
        case StartReason::Filler: return "the run of fdisk's filler (F6h) over its head begins there";
        case StartReason::NothingSays: return "no boot sector, partition table entry or FSInfo sector says where";
    }
    return "";
}

std::string DecidedText(const DecidedFact& d) {
    std::string text = "decided by ";
    // Three facts read "A, B and C": nothing before the first, a comma before the second, and
    // "and" before the last, where i + 1 equals the size. With two facts the second is the last,
    // giving "A and B".
    for (size_t i = 0; i < d.by.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == d.by.size() ? " and " : ", ") + DecidingText(d.by[i]);
    // An empty list is a result too: no fact had to choose between geometries, so the text says
    // that size and bound left just one.
    if (d.by.empty()) text += "the only geometry the FAT's size and the bound allow";
    return text + " (" + CandidateText(d.best) + ")";
}

std::string FolderPlacesText(const FolderPlacesFact& f) {
    // Two separate tallies: folders lying where the geometry puts them, out of those found, and
    // files whose chain fits, out of the files. Counted takes both wordings because the verb
    // changes with the number, "votes" for one pair and "vote" for several.
    return Grouped(f.inPlace) + " of " + Grouped(f.found) + " folders found by their '.' lie where it puts them (" +
           Counted(f.pairs, "pair of them votes", "pairs of them vote") + " for its cluster size and data start, " + Grouped(f.linked) +
           " tied by '..'); " + Grouped(f.chainsFit) + " of " + Grouped(f.files) + " files' chains fit their sizes";
}

std::string RootText(const RootFact& r) {
    // Returns before the entry counts are read, so they need no values for FAT32. The 2 is fixed
    // text, not a field: a FAT32 RootFact must stand for a root at that cluster.
    if (r.type == FatType::Fat32) return "root folder at cluster 2, where the data area begins";
    return Grouped(r.entries) + " root entries: " + Grouped(r.inUse) + " entries in use, zero up to sector " +
           Grouped(r.zeroUpTo) + " of the folder";
}

std::string ExtentText(const ExtentFact& e) {
    std::string text = Grouped(e.sectors) + " sectors: " + Grouped(e.clusters) + " clusters, ";
    // The bound is worded only for the two ends that are set by something outside the FAT; for
    // FatHolds it is not read.
    switch (e.end) {
        case ExtentEnd::FatHolds: return text + "as many as the FAT holds";
        case ExtentEnd::PartitionEnd: return text + "to the end of its partition table entry, sector " + Grouped(e.bound);
        case ExtentEnd::NextOrDiskEnd: return text + "to sector " + Grouped(e.bound) + " (the next file system or the disk's end)";
    }
    return text;
}

// Each fact's words; the overload set std::visit picks from.
struct FactWords {
    // std::visit compiles only if every alternative of EvidenceFact has an overload to take it, so
    // a new kind of fact needs one here. The longer wordings are left to functions of their own,
    // some defined further down and declared in the header.
    std::string operator()(const BootSectorFact& b) const {
        return std::string(b.backup ? "the backup boot sector" : "the boot sector") + " at sector " + Grouped(b.lba) +
               " states this FAT";
    }
    std::string operator()(const FirstEntriesFact& f) const {
        return std::string(FatTypeName(f.type)) + ": the FAT's first entries and its " + Grouped(f.fatSectors) + " sectors";
    }
    std::string operator()(const DecidedFact& d) const { return DecidedText(d); }
    std::string operator()(const FolderPlacesFact& f) const { return FolderPlacesText(f); }
    std::string operator()(const RootFact& r) const { return RootText(r); }
    std::string operator()(const StartChoice& s) const { return StartText(s); }
    std::string operator()(const ExtentFact& e) const { return ExtentText(e); }
    std::string operator()(const FolderWalkFact& w) const {
        // The prefix tells the reader that the counts come from a walk over the merged FAT.
        return (w.mergedFat ? "with the merged FAT, " : "") + FolderCountsText(w.counts);
    }
    std::string operator()(const NextFileSystemFact& n) const {
        return "ends before the next file system, at sector " + Grouped(n.start);
    }
};

// "FAT16, ...; FAT16, ...; and 3 more": the first few candidates.
std::string CandidatesText(const std::vector<FatGeometry>& candidates) {
    // With 9 candidates the first 6 are named and "; and 3 more" follows; with exactly 6 nothing
    // is added. No candidates give an empty text, which RefusalDetail relies on.
    std::string text;
    for (size_t i = 0; i < candidates.size() && i < MAX_CANDIDATES_NAMED; ++i)
        text += (i == 0 ? "" : "; ") + CandidateText(candidates[i]);
    if (candidates.size() > MAX_CANDIDATES_NAMED) text += "; and " + Grouped(candidates.size() - MAX_CANDIDATES_NAMED) + " more";
    return text;
}

}  // namespace

std::string CandidateText(const FatGeometry& g) {
    // FAT32 keeps its root folder in clusters, so the root entries are named for the other types
    // only, as in "FAT16, 8 sectors a cluster with 512 root entries".
    return std::string(FatTypeName(g.type)) + ", " + Grouped(g.sectorsPerCluster) +
           (g.sectorsPerCluster == 1 ? " sector a cluster" : " sectors a cluster") +
           (g.type == FatType::Fat32 ? "" : " with " + Grouped(g.rootEntries) + " root entries");
}

std::string FolderCountsText(const FolderCounts& c) {
    return "checked " + Counted(c.folders, "folder", "folders") + " and " + Counted(c.files, "file", "files") + ": " +
           Counted(c.chainsEnded, "chain ends", "chains end") + ", " + Grouped(c.chainsBroken) + " broken, " +
           Grouped(c.crossings) + " cross another, " + Grouped(c.outside) + " point outside, " +
           Counted(c.malformed, "malformed entry", "malformed entries");
}

std::string StartText(const StartChoice& s) {
    const std::string at = "starts at sector " + Grouped(s.start);
    // A pinned start needs only its reason. One not pinned also tells what kind of place was taken
    // and how many sectors are reserved from there, and lists the alternatives when there are at
    // least two.
    if (s.pinned) return at + ": " + StartWhy(s);
    return at + " (" + PlaceText(s.start) + ", " + Counted(s.reserved, "reserved sector", "reserved sectors") + "), not pinned down: " + StartWhy(s) +
           (s.candidates.size() > 1 ? "; it may start at sector " + Listed(s.candidates, " or ") : "");
}

std::string EvidenceText(const EvidenceFact& fact) { return std::visit(FactWords{}, fact); }

std::vector<std::string> EvidenceTexts(const std::vector<EvidenceFact>& facts) {
    std::vector<std::string> texts;
    // The texts keep the order of the facts, one for each.
    for (const EvidenceFact& fact : facts) texts.push_back(EvidenceText(fact));
    return texts;
}

std::string RefusalHead(const GeometryRefusal& r) {
    // Each kind reads its own fields: bound for the two that do not fit, count and total for
    // ChainsDisagree, count alone for FoldersElsewhere. Whoever sets the kind must set those as
    // well.
    switch (r.kind) {
        case RefusalKind::None: return "";
        case RefusalKind::NoFirstEntries: return "its first entries hold no media byte and end-of-chain mark";
        case RefusalKind::SettledDoesNotFit:
            return "the geometry --geometry settles does not fit the FAT's size and the space up to sector " + Grouped(r.bound);
        case RefusalKind::NothingFits:
            return "no cluster size and root size fit the FAT's size and the space up to sector " + Grouped(r.bound);
        case RefusalKind::SeveralFit: return "several geometries fit the FAT and the folders equally";
        case RefusalKind::ChainsDisagree:
            return Grouped(r.count) + " of " + Grouped(r.total) + " files' chains disagree with their sizes under the best geometry";
        case RefusalKind::FoldersElsewhere: return Grouped(r.count) + " of the folders found lie where the best geometry puts none";
        case RefusalKind::FoldersDisagree: return "the folders do not agree with the best geometry";
    }
    return "";
}

std::string RefusalDetail(const GeometryRefusal& r, const std::vector<FatGeometry>& candidates) {
    const std::string named = CandidatesText(candidates);
    // FoldersDisagree is the one kind that puts the folder counts first, so its detail is never
    // empty, even without candidates.
    if (r.kind != RefusalKind::FoldersDisagree) return named;
    return FolderCountsText(r.folders) + (named.empty() ? "" : ": " + named);
}

std::string RefusalText(const GeometryRefusal& r, const std::vector<FatGeometry>& candidates) {
    // Tested first because RefusalDetail would still name the candidates for None, leaving a
    // detail with no head before it.
    if (r.kind == RefusalKind::None) return "";
    const std::string detail = RefusalDetail(r, candidates);
    return RefusalHead(r) + (detail.empty() ? "" : ": " + detail);
}

}  // namespace host
