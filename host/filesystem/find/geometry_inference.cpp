#include "host/filesystem/find/geometry_inference.h"

#include <algorithm>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/chain_evidence.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/folder_check.h"
#include "host/filesystem/find/folder_survey.h"
#include "host/filesystem/find/root_evidence.h"
#include "host/filesystem/find/start_inference.h"

namespace host {

namespace {

constexpr uint32_t MAX_ROOT_SECTORS = 256;  // FAT12/16 root folders sought up to 4,096 entries
constexpr uint32_t MAX_FIXED_ROOT_SECTORS = 4096;  // the most a FAT12/16 root may have: 65,535 entries
constexpr uint32_t ROOT_ENTRIES_A_SECTOR = SECTOR_BYTES / FOLDER_ENTRY_BYTES;
constexpr uint32_t MAX_CLUSTER_SECTORS = 128;
constexpr uint32_t MAX_FAT32_ROOT_BYTES = 1 << 20;
constexpr size_t FOLDERS_ENOUGH = 64;  // folders in use found: the pass over the data area stops
constexpr uint32_t FAT12_MAX_CLUSTERS = FAT16_LEAST_CLUSTERS - 1, FAT16_MAX_CLUSTERS = FAT32_LEAST_CLUSTERS - 1;
constexpr uint32_t FAT32_MAX_CLUSTERS = 0x0FFFFFF5;
constexpr uint32_t FAT12_MAX_SECTORS = 12 + MAX_CLUSTER_SECTORS;  // 4,086 entries, padded to a cluster
constexpr uint32_t FEW_MISFITS = 3;  // files whose chain disagrees with their size, tolerated
constexpr uint64_t DROPPED_TAIL = 63;  // a formatter may leave a partial track after the last cluster
// The published formula for a FAT's size leaves out its two first entries: DOS's and Windows'
// FATs may hold up to two clusters fewer than the space their boot sector states.
constexpr uint32_t FORMULA_SHORT = 2;

uint32_t MaxClusters(FatType type) {
    return type == FatType::Fat12 ? FAT12_MAX_CLUSTERS : type == FatType::Fat16 ? FAT16_MAX_CLUSTERS : FAT32_MAX_CLUSTERS;
}

// More than a few of `total`: more than three, and more than one in twenty.
bool MoreThanAFew(uint32_t count, uint32_t total) { return count > std::max(FEW_MISFITS, total / 20); }

// A refusal with no candidates of its own (the caller may add them).
Inference RefusedAs(const GeometryRefusal& refusal) {
    Inference result;
    result.refusal = refusal;
    return result;
}

// One geometry weighed: a type, a cluster size and (FAT12/16) a root size, with what the
// disk says for and against it.
struct Candidate {
    FatType type = FatType::Fat16;
    uint32_t sectorsPerCluster = 0;
    uint32_t rootSectors = 0;
    uint64_t dataLba = 0;
    uint32_t clusterCount = 0;
    bool toBound = false;   // the clusters reach the bound, or a partial track short of it
    bool formulaShort = false;  // the FAT holds all but one or two of the clusters up to the bound
    bool tight = false;     // the FAT is no larger than these clusters need, with a formatter's padding
    uint32_t folders = 0;   // folders found whose "." lies where this geometry puts their cluster
    uint32_t strayFolders = 0;  // folders found in clusters in use that lie elsewhere
    uint32_t pairs = 0;     // pairs of those folders that vote for its cluster size and data start
    uint32_t linked = 0;    // of them, pairs where one's ".." names the other
    uint32_t broken = 0;    // files whose chain does not end in the FAT read as this type
    uint32_t misfits = 0;   // files whose chain length disagrees with their size
    uint32_t files = 0;     // files whose chain ends, weighed
    bool rootMissesData = false;  // FAT12/16: cluster 2 is in use, yet not where the zeroed root ends
};

// The FAT read as one type: the evidence that depends on how its entries are read.
struct TypeReading {
    FatType type;
    uint32_t capacity;                 // entries the FAT holds
    std::vector<const FoundFolder*> folders;  // found folders whose cluster the FAT gives out
    ChainEvidence chains;              // files of the found folders (and the FAT12/16 root)
    bool cluster2InUse;
    std::vector<FolderVote> votes;     // what the pairs of those folders say
};

class GeometryWeigher {
public:
    GeometryWeigher(DiskLayer& disk, const FatPlace& place, const std::vector<uint8_t>& fat, const std::vector<FatType>& types,
                    const std::optional<SettledGeometry>& settled);
    Inference Run();

private:
    uint64_t RootLba() const { return place_.fat1Lba + 2 * uint64_t{place_.fatSectors}; }
    uint32_t HighestCluster(FatType type, uint32_t capacity) const;
    void Survey();
    TypeReading Read(FatType type) const;
    void AddCandidates(const TypeReading& reading);
    std::optional<Candidate> Evaluate(const TypeReading& reading, uint32_t spc, uint32_t rootSectors,
                                      const ChainEvidence& root) const;
    void Rank();
    void NameUsualFirst();
    FatGeometry GeometryOf(const Candidate& c) const;
    Inference Pinned(const Candidate& c);
    Inference Refused(const GeometryRefusal& refusal) const;

    DiskLayer& disk_;
    const FatPlace& place_;
    const std::vector<uint8_t>& fat_;
    std::vector<FatType> types_;
    std::optional<SettledGeometry> settled_;
    std::optional<PartitionEntry> partition_;
    uint64_t bound_ = 0;  // the file system ends here at the latest
    FixedRoot fixedRoot_;
    std::vector<FoundFolder> survey_;
    std::vector<TypeReading> readings_;
    std::vector<Candidate> candidates_;
    std::vector<Candidate> weighed_;  // every candidate, before the ranking
    std::vector<DecidingFact> decidedBy_;  // the facts that left the candidates standing, in order
};

GeometryWeigher::GeometryWeigher(DiskLayer& disk, const FatPlace& place, const std::vector<uint8_t>& fat,
                                 const std::vector<FatType>& types, const std::optional<SettledGeometry>& settled)
    : disk_(disk), place_(place), fat_(fat), types_(types), settled_(settled) {
    partition_ = PartitionHolding(disk, place.fat1Lba, place.fatSectors, place.lowLba);
    bound_ = partition_ ? std::min(place.limitLba, partition_->end) : place.limitLba;
}

uint32_t GeometryWeigher::HighestCluster(FatType type, uint32_t capacity) const {
    for (uint32_t c = capacity; c-- > 2;)
        if (ReadFatEntry(fat_.data(), fat_.size(), type, c) != 0) return c;
    return 0;
}

// One pass over the stretch where the folders of any candidate lie: from the end of the
// FATs to the highest cluster in use at the largest cluster size.
void GeometryWeigher::Survey() {
    uint32_t highest = 0;
    for (FatType type : types_) highest = std::max(highest, HighestCluster(type, FatEntryCapacity(type, fat_.size())));
    if (highest < 2) return;
    const uint64_t to = std::min(bound_, RootLba() + MAX_ROOT_SECTORS + uint64_t{highest - 1} * MAX_CLUSTER_SECTORS);
    const auto inUse = [&](uint32_t cluster) {
        return std::any_of(types_.begin(), types_.end(), [&](FatType type) {
            return cluster < FatEntryCapacity(type, fat_.size()) && ReadFatEntry(fat_.data(), fat_.size(), type, cluster) != 0;
        });
    };
    survey_ = SurveyFolders(disk_, RootLba(), to, types_.front() == FatType::Fat32, FOLDERS_ENOUGH, inUse);
}

TypeReading GeometryWeigher::Read(FatType type) const {
    const uint32_t capacity = FatEntryCapacity(type, fat_.size());
    TypeReading r{type, capacity, {}, ChainEvidence(fat_, type, capacity - 2),
                  ReadFatEntry(fat_.data(), fat_.size(), type, 2) != 0, {}};
    for (const FoundFolder& f : survey_)
        if (f.cluster < capacity && ReadFatEntry(fat_.data(), fat_.size(), type, f.cluster) != 0) {
            r.folders.push_back(&f);
            r.chains.Add(f.entries);
        }
    if (type != FatType::Fat32) r.chains.Add(fixedRoot_.entries);
    if (type == FatType::Fat32) {
        // The root folder, cluster 2, begins the data area: its children's ".." of 0 ties them to it.
        const FoundFolder root{RootLba(), 2, 0, {}};
        std::vector<const FoundFolder*> withRoot = r.folders;
        withRoot.push_back(&root);
        r.votes = VoteFolderPairs(withRoot, MAX_CLUSTER_SECTORS, 2);
    } else {
        r.votes = VoteFolderPairs(r.folders, MAX_CLUSTER_SECTORS);
    }
    return r;
}

std::optional<Candidate> GeometryWeigher::Evaluate(const TypeReading& r, uint32_t spc, uint32_t rootSectors,
                                                   const ChainEvidence& root) const {
    Candidate c;
    c.type = r.type;
    c.sectorsPerCluster = spc;
    c.rootSectors = rootSectors;
    c.dataLba = RootLba() + rootSectors;
    if (c.dataLba >= bound_) return std::nullopt;
    const uint64_t toBound = (bound_ - c.dataLba) / spc;
    const uint32_t most = std::min(r.capacity - 2, MaxClusters(r.type));
    c.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(toBound, most));
    const uint64_t leftover = bound_ - c.dataLba - uint64_t{c.clusterCount} * spc;
    c.formulaShort = c.clusterCount == r.capacity - 2 && leftover >= spc && leftover < uint64_t{FORMULA_SHORT + 1} * spc;
    c.toBound = leftover <= std::max<uint64_t>(DROPPED_TAIL, spc - 1) || c.formulaShort;
    if (r.type == FatType::Fat16 && c.clusterCount < FAT16_LEAST_CLUSTERS) return std::nullopt;
    if (c.clusterCount == 0) return std::nullopt;
    // DOS makes a FAT no larger than needed, mkfs.fat a little larger (it counts the FATs'
    // own sectors and the root folder as clusters) and may pad it to whole clusters.
    const bool padded = place_.fatSectors % spc == 0;
    const uint32_t slackSectors = place_.fatSectors / 8 + 1 + (padded ? spc : 0);
    const size_t slack = size_t{slackSectors} * SECTOR_BYTES;
    const uint32_t smaller = fat_.size() > slack ? FatEntryCapacity(r.type, fat_.size() - slack) : 0;
    // A smaller FAT would leave its sectors to the data area, and more clusters to hold: a
    // formatter that sizes the FAT for the clusters it leaves may so settle one sector larger.
    const uint64_t ifSmaller = std::min<uint64_t>((bound_ - c.dataLba + 2 * uint64_t{slackSectors}) / spc, most);
    c.tight = std::max<uint64_t>(c.clusterCount, ifSmaller) + 2 > smaller;
    for (const FoundFolder* f : r.folders)
        ++(f->cluster < c.clusterCount + 2 && f->lba == c.dataLba + uint64_t{f->cluster - 2} * spc ? c.folders : c.strayFolders);
    for (const FolderVote& v : r.votes)
        if (v.sectorsPerCluster == spc && v.dataLba == c.dataLba) c.pairs = v.pairs, c.linked = v.linked;
    c.misfits = r.chains.Misfits(spc) + root.Misfits(spc);
    c.files = r.chains.Files() + root.Files();
    c.broken = r.chains.Broken() + root.Broken();
    c.rootMissesData = r.type != FatType::Fat32 && r.cluster2InUse && rootSectors != fixedRoot_.zeroUpTo &&
                       fixedRoot_.zeroUpTo < fixedRoot_.sectorsRead;
    return c;
}

void GeometryWeigher::AddCandidates(const TypeReading& r) {
    for (uint32_t spc = 1; spc <= MAX_CLUSTER_SECTORS; spc *= 2) {
        if (r.type == FatType::Fat32) {
            ChainEvidence root(fat_, r.type, r.capacity - 2);
            root.Add(ReadFat32Root(disk_, fat_, r.capacity - 2, RootLba(), spc, MAX_FAT32_ROOT_BYTES));
            if (auto c = Evaluate(r, spc, 0, root)) candidates_.push_back(*c);
            continue;
        }
        const ChainEvidence none(fat_, r.type, r.capacity - 2);
        const uint32_t least = std::max(1u, fixedRoot_.firstFree), most = std::min(fixedRoot_.zeroUpTo, fixedRoot_.sectorsRead);
        for (uint32_t s = least; s <= most; ++s)
            if (auto c = Evaluate(r, spc, s, none)) candidates_.push_back(*c);
        // A data start the folders vote for, though the root's zeroed end does not show it.
        for (const FolderVote& v : r.votes) {
            if (v.sectorsPerCluster != spc || v.dataLba < RootLba() + least) continue;
            const uint64_t s = v.dataLba - RootLba();
            if (s > most && s <= MAX_FIXED_ROOT_SECTORS)
                if (auto c = Evaluate(r, spc, static_cast<uint32_t>(s), none)) candidates_.push_back(*c);
        }
    }
}

// Keeps the candidates best by `key` (smaller is better); notes `fact` when it left fewer.
template <typename Key>
bool KeepBest(std::vector<Candidate>& candidates, Key key) {
    if (candidates.empty()) return false;
    const auto best = key(*std::min_element(candidates.begin(), candidates.end(),
                                            [&](const Candidate& a, const Candidate& b) { return key(a) < key(b); }));
    const size_t before = candidates.size();
    std::erase_if(candidates, [&](const Candidate& c) { return key(c) != best; });
    return candidates.size() < before;
}

// The evidence by weight: folders found where a geometry puts them (less those it puts
// elsewhere), files whose chains end and are as long as their sizes need, the zeroed root meeting the data area, a FAT just large enough for the
// clusters up to the bound. What is still tied after that is refused, not guessed.
void GeometryWeigher::Rank() {
    if (KeepBest(candidates_, [](const Candidate& c) { return int64_t{c.strayFolders} - int64_t{c.folders}; }))
        decidedBy_.push_back(DecidingFact::Folders);
    if (KeepBest(candidates_, [](const Candidate& c) { return -int64_t{c.linked}; }))
        decidedBy_.push_back(DecidingFact::LinkedPairs);
    // A file's chain disagrees with its size when it does not end (the FAT read as another
    // type garbles the links) or ends at another length (another cluster size).
    if (KeepBest(candidates_, [](const Candidate& c) { return int64_t{c.broken} + c.misfits; }))
        decidedBy_.push_back(DecidingFact::Chains);
    if (KeepBest(candidates_, [](const Candidate& c) { return c.rootMissesData ? 1 : 0; }))
        decidedBy_.push_back(DecidingFact::ZeroedRoot);
    if (KeepBest(candidates_, [](const Candidate& c) { return c.toBound && c.tight ? 0 : 1; }))
        decidedBy_.push_back(DecidingFact::FatSizeToBound);
    if (KeepBest(candidates_, [](const Candidate& c) { return c.tight ? 0 : 1; }))
        decidedBy_.push_back(DecidingFact::FatNoLarger);
}

// Root sizes the formatters use unless told otherwise: 512 entries on hard disks (mkfs.fat,
// mformat, DOS, Windows), 224, 112 and 240 on floppies. A tie that nothing on the disk decides
// (an empty root over a zeroed data area shows no end) is refused, with these named first
// rather than the 16 or 4,096 entries no formatter makes by itself.
int RootHabit(const Candidate& c) {
    const uint32_t entries = c.rootSectors * ROOT_ENTRIES_A_SECTOR;
    if (c.type == FatType::Fat32 || entries == 512) return 0;
    return entries == 224 || entries == 112 || entries == 240 ? 1 : 2;
}

void GeometryWeigher::NameUsualFirst() {
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate& a, const Candidate& b) { return RootHabit(a) < RootHabit(b); });
}

FatGeometry GeometryWeigher::GeometryOf(const Candidate& c) const {
    FatGeometry g;
    g.type = c.type;
    g.start = place_.fat1Lba - 1;
    g.reservedSectors = 1;
    g.fatSectors = place_.fatSectors;
    g.sectorsPerCluster = c.sectorsPerCluster;
    g.rootEntries = c.rootSectors * ROOT_ENTRIES_A_SECTOR;
    g.media = fat_[0];
    if (c.type == FatType::Fat32) g.rootCluster = 2;
    g.sectors = g.DataLba() - g.start + uint64_t{c.clusterCount} * c.sectorsPerCluster;
    return g;
}

Inference GeometryWeigher::Refused(const GeometryRefusal& refusal) const {
    Inference result;
    result.refusal = refusal;
    for (const Candidate& c : candidates_) result.candidates.push_back(GeometryOf(c));
    return result;
}

Inference GeometryWeigher::Pinned(const Candidate& c) {
    const uint32_t files = c.files;
    if (MoreThanAFew(c.misfits, files)) return RefusedAs({RefusalKind::ChainsDisagree, c.misfits, files, 0, {}});
    if (MoreThanAFew(c.strayFolders, c.folders + c.strayFolders))
        return RefusedAs({RefusalKind::FoldersElsewhere, c.strayFolders, 0, 0, {}});
    FatGeometry g = GeometryOf(c);
    const StartChoice start = settled_ && settled_->start ? StartChoice{*settled_->start, true, {}, StartReason::Settled, 0, 0}
                                                          : InferStart(disk_, g, place_.fat1Lba, place_.lowLba);
    g.start = start.start;
    g.reservedSectors = static_cast<uint32_t>(place_.fat1Lba - start.start);
    const uint64_t clustersEnd = g.DataLba() + uint64_t{c.clusterCount} * c.sectorsPerCluster;
    g.sectors = (bound_ - clustersEnd < c.sectorsPerCluster || c.formulaShort ? bound_ : clustersEnd) - g.start;
    if (c.type == FatType::Fat32 && g.reservedSectors >= 7) g.fsInfoSector = 1, g.backupBootSector = 6;
    Inference result;
    result.evidence.push_back(FirstEntriesFact{c.type, place_.fatSectors});
    result.evidence.push_back(DecidedFact{decidedBy_, GeometryOf(c)});
    result.evidence.push_back(FolderPlacesFact{c.folders, c.folders + c.strayFolders, c.pairs, c.linked, files - c.misfits, files});
    result.evidence.push_back(RootFact{c.type, g.rootEntries, fixedRoot_.entries.size(), fixedRoot_.zeroUpTo});
    result.evidence.push_back(start);
    const ExtentEnd end = !c.toBound ? ExtentEnd::FatHolds : partition_ ? ExtentEnd::PartitionEnd : ExtentEnd::NextOrDiskEnd;
    result.evidence.push_back(ExtentFact{g.sectors, g.ClusterCount(), end, bound_});
    const FolderCheck check = CheckFolders(disk_, g, fat_);
    result.evidence.push_back(FolderWalkFact{check, false});
    if (!check.Consistent()) {
        result.refusal = {RefusalKind::FoldersDisagree, 0, 0, 0, check};
        return result;
    }
    result.geometry = g;
    result.startPinned = start.pinned;
    result.startCandidates = start.candidates;
    return result;
}

Inference GeometryWeigher::Run() {
    const bool fixedRoot = std::any_of(types_.begin(), types_.end(), [](FatType t) { return t != FatType::Fat32; });
    if (fixedRoot) fixedRoot_ = ReadFixedRoot(disk_, RootLba(), bound_, MAX_ROOT_SECTORS);
    Survey();
    for (FatType type : types_) readings_.push_back(Read(type));
    for (const TypeReading& r : readings_) AddCandidates(r);
    if (settled_) {
        std::erase_if(candidates_, [&](const Candidate& c) {
            return (settled_->sectorsPerCluster != 0 && c.sectorsPerCluster != settled_->sectorsPerCluster) ||
                   (c.type != FatType::Fat32 && settled_->rootEntries && c.rootSectors * ROOT_ENTRIES_A_SECTOR != *settled_->rootEntries);
        });
        if (candidates_.empty()) return Refused({RefusalKind::SettledDoesNotFit, 0, 0, bound_, {}});
        if (settled_->sectorsPerCluster != 0 || settled_->rootEntries) decidedBy_.push_back(DecidingFact::Settled);
    }
    if (candidates_.empty())
        return Refused({RefusalKind::NothingFits, 0, 0, bound_, {}});
    weighed_ = candidates_;
    Rank();
    if (candidates_.size() != 1) {
        NameUsualFirst();
        return Refused({RefusalKind::SeveralFit, 0, 0, 0, {}});
    }
    const Candidate best = candidates_.front();
    Inference pinned = Pinned(best);
    if (pinned.geometry) return pinned;
    // The best is refused by its own check: every geometry weighed remains, the best first.
    candidates_ = weighed_;
    std::stable_partition(candidates_.begin(), candidates_.end(), [&](const Candidate& c) {
        return c.type == best.type && c.sectorsPerCluster == best.sectorsPerCluster && c.rootSectors == best.rootSectors;
    });
    Inference refused = Refused(pinned.refusal);
    refused.evidence = pinned.evidence;
    return refused;
}

}  // namespace

std::vector<FatType> TypesOfFirstEntries(const std::vector<uint8_t>& fat) {
    std::vector<FatType> types;
    if (fat.size() < 8 || fat[0] < 0xF0) return types;
    const auto entry1 = [&](FatType t) { return ReadFatEntry(fat.data(), fat.size(), t, 1); };
    const size_t sectors = fat.size() / SECTOR_BYTES;
    // FAT32: entry 0 is xFFFFFxxh and entry 1 an end mark, perhaps with its two flag bits
    // clear. The four top bits are reserved: zero in entry 1 (FAT16's third and fourth
    // entries rarely are), and zero in entry 0 too unless the formatter set them (mformat).
    const bool top1Clear = (fat[7] & 0xF0) == 0;
    if (fat[1] == 0xFF && fat[2] == 0xFF && (fat[3] == 0x0F || (fat[3] == 0xFF && top1Clear)) &&
        HoldsEntry1Mark(FatType::Fat32, entry1(FatType::Fat32)))
        types.push_back(FatType::Fat32);
    // FAT16: FFxxh and an end mark, perhaps with its two flag bits clear. At least 4,085 clusters.
    if (fat[1] == 0xFF && HoldsEntry1Mark(FatType::Fat16, entry1(FatType::Fat16)) &&
        FatEntryCapacity(FatType::Fat16, fat.size()) >= FAT16_LEAST_CLUSTERS + 2)
        types.push_back(FatType::Fat16);
    // FAT12: FxxFFFh over three bytes; 4,086 entries at most, a copy padded to a cluster.
    if (fat[1] == 0xFF && fat[2] == 0xFF && sectors <= FAT12_MAX_SECTORS) types.push_back(FatType::Fat12);
    return types;
}

Inference InferGeometry(DiskLayer& disk, const FatPlace& place, const std::vector<uint8_t>& fat,
                        const std::optional<SettledGeometry>& settled) {
    const std::vector<FatType> types = TypesOfFirstEntries(fat);
    if (types.empty()) return RefusedAs({RefusalKind::NoFirstEntries, 0, 0, 0, {}});
    return GeometryWeigher(disk, place, fat, types, settled).Run();
}

}  // namespace host
