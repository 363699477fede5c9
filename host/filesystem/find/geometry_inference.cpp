#include "host/filesystem/find/geometry_inference.h"

#include <algorithm>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/folder_check.h"
#include "host/filesystem/find/folder_entries.h"
#include "host/filesystem/find/number_text.h"
#include "host/filesystem/find/start_inference.h"

namespace host {

namespace {

constexpr uint32_t MAX_ROOT_ENTRIES = 4096;  // FAT12/16 root folders sought up to this size
constexpr uint32_t ROOT_ENTRIES_A_SECTOR = SECTOR_BYTES / FOLDER_ENTRY_BYTES;
constexpr uint32_t MAX_SUBFOLDERS_TRIED = 16;
constexpr uint32_t MAX_FILES_TRIED = 512;
constexpr uint32_t MAX_CLUSTER_SECTORS = 128;
constexpr uint32_t MAX_FAT32_ROOT_BYTES = 1 << 20;
constexpr size_t MAX_CANDIDATES_NAMED = 6;

// What the root folder holds that can pin the geometry down.
struct RootContents {
    std::vector<FolderEntry> files;    // with a first cluster and a size
    std::vector<uint32_t> subfolders;  // their first clusters
    uint32_t usedEntries = 0;          // entries before the end mark
    uint32_t malformed = 0;
};

RootContents ReadRootContents(const std::vector<FolderEntry>& entries) {
    RootContents root;
    root.usedEntries = static_cast<uint32_t>(entries.size());
    for (const FolderEntry& e : entries) {
        if (e.kind == EntryKind::Malformed) ++root.malformed;
        if (e.kind == EntryKind::File && e.firstCluster >= 2 && e.size > 0 && root.files.size() < MAX_FILES_TRIED)
            root.files.push_back(e);
        if (e.kind == EntryKind::Folder && e.firstCluster >= 2 && root.subfolders.size() < MAX_SUBFOLDERS_TRIED)
            root.subfolders.push_back(e.firstCluster);
    }
    return root;
}

struct Candidate {
    uint32_t rootEntries = 0;
    uint32_t sectorsPerCluster = 0;
    uint32_t clusterCount = 0;
    uint32_t dots = 0;         // subfolders whose "." lies where this geometry puts it
    uint32_t sizeMisfits = 0;  // root files whose size does not fit their chain
    bool fatFits = false;      // the FAT is just big enough for the clusters up to the bound
};

class Inferrer {
public:
    Inferrer(DiskLayer& disk, const FatPlace& place, const std::vector<uint8_t>& fat, FatType type)
        : disk_(disk), place_(place), fat_(fat), type_(type), capacity_(FatEntryCapacity(type, fat.size())) {}

    Inference Run();

private:
    uint64_t RootLba() const { return place_.fat1Lba + 2 * uint64_t{place_.fatSectors}; }
    bool ReadSectors(uint64_t lba, uint32_t count, std::vector<uint8_t>& out);
    std::vector<uint32_t> RootEntryCandidates(uint32_t used, std::string& why);
    RootContents Fat32Root(uint32_t sectorsPerCluster);
    std::optional<Candidate> Evaluate(uint32_t rootEntries, uint32_t sectorsPerCluster, const RootContents& root,
                                      uint32_t sizeMisfits);
    uint32_t SizeMisfits(const RootContents& root, uint32_t sectorsPerCluster, uint32_t clusterCount) const;
    uint32_t Dots(const RootContents& root, uint64_t dataLba, uint32_t sectorsPerCluster, uint32_t clusterCount);
    std::vector<Candidate> Candidates(std::string& rootWhy, uint32_t& subfolderCount, uint32_t& fileCount);
    Inference Pinned(const Candidate& c, const std::string& rootWhy, uint32_t subfolders, uint32_t files);

    DiskLayer& disk_;
    const FatPlace& place_;
    const std::vector<uint8_t>& fat_;
    FatType type_;
    uint32_t capacity_;  // entries the FAT holds
};

bool Inferrer::ReadSectors(uint64_t lba, uint32_t count, std::vector<uint8_t>& out) {
    out.assign(size_t{count} * SECTOR_BYTES, 0);
    return lba + count <= disk_.SectorCount() && disk_.Read(lba, count, out.data());
}

// FAT12/16: the root folder's size. Formatting zeroes the root folder, so the entries past
// its end mark stay zero up to its last sector; the data area may begin after.
std::vector<uint32_t> Inferrer::RootEntryCandidates(uint32_t used, std::string& why) {
    std::vector<uint8_t> bytes;
    const uint32_t sectors = static_cast<uint32_t>(
        std::min<uint64_t>(MAX_ROOT_ENTRIES / ROOT_ENTRIES_A_SECTOR, place_.limitLba - std::min(RootLba(), place_.limitLba)));
    std::vector<uint32_t> candidates;
    if (!ReadSectors(RootLba(), sectors, bytes)) return candidates;
    const uint32_t firstFree = (used + ROOT_ENTRIES_A_SECTOR - 1) / ROOT_ENTRIES_A_SECTOR;
    uint32_t zeroUpTo = firstFree;
    while (zeroUpTo < sectors && std::all_of(bytes.begin() + static_cast<long>(zeroUpTo * SECTOR_BYTES),
                                             bytes.begin() + static_cast<long>((zeroUpTo + 1) * SECTOR_BYTES),
                                             [](uint8_t b) { return b == 0; }))
        ++zeroUpTo;
    why = Grouped(used) + " entries in use, zero up to sector " + Grouped(zeroUpTo) + " of the folder";
    for (uint32_t s = std::max(firstFree, 1u); s <= zeroUpTo && s <= sectors; ++s) candidates.push_back(s * ROOT_ENTRIES_A_SECTOR);
    return candidates;
}

// FAT32: the root folder from cluster 2 (the first of the data area, whatever the cluster
// size), its chain read with `sectorsPerCluster`.
RootContents Inferrer::Fat32Root(uint32_t sectorsPerCluster) {
    const Chain chain = FollowChain(fat_, type_, 2, capacity_ - 2, MAX_FAT32_ROOT_BYTES / SECTOR_BYTES / sectorsPerCluster);
    std::vector<FolderEntry> entries;
    std::vector<uint8_t> bytes;
    for (uint32_t cluster : chain.clusters) {
        if (!ReadSectors(RootLba() + uint64_t{cluster - 2} * sectorsPerCluster, sectorsPerCluster, bytes)) break;
        const std::vector<FolderEntry> part = ParseFolder(bytes.data(), bytes.size(), true);
        entries.insert(entries.end(), part.begin(), part.end());
        if (part.size() * FOLDER_ENTRY_BYTES < bytes.size()) break;  // the end mark
    }
    return ReadRootContents(entries);
}

uint32_t Inferrer::SizeMisfits(const RootContents& root, uint32_t sectorsPerCluster, uint32_t clusterCount) const {
    const uint64_t clusterBytes = uint64_t{sectorsPerCluster} * SECTOR_BYTES;
    uint32_t misfits = 0;
    for (const FolderEntry& f : root.files) {
        const uint32_t needed = static_cast<uint32_t>((f.size + clusterBytes - 1) / clusterBytes);
        const Chain chain = FollowChain(fat_, type_, f.firstCluster, clusterCount, needed + 1);
        if (chain.clusters.size() != needed || !chain.ends) ++misfits;
    }
    return misfits;
}

uint32_t Inferrer::Dots(const RootContents& root, uint64_t dataLba, uint32_t sectorsPerCluster, uint32_t clusterCount) {
    uint32_t dots = 0;
    std::vector<uint8_t> sector;
    for (uint32_t cluster : root.subfolders)
        if (cluster < clusterCount + 2 && ReadSectors(dataLba + uint64_t{cluster - 2} * sectorsPerCluster, 1, sector) &&
            StartsSubfolder(sector.data(), cluster, type_ == FatType::Fat32))
            ++dots;
    return dots;
}

std::optional<Candidate> Inferrer::Evaluate(uint32_t rootEntries, uint32_t sectorsPerCluster, const RootContents& root,
                                            uint32_t sizeMisfits) {
    const uint64_t dataLba = RootLba() + rootEntries / ROOT_ENTRIES_A_SECTOR;
    if (dataLba >= place_.limitLba) return std::nullopt;
    const uint64_t toBound = (place_.limitLba - dataLba) / sectorsPerCluster;
    Candidate c{rootEntries, sectorsPerCluster, static_cast<uint32_t>(std::min<uint64_t>(toBound, capacity_ - 2))};
    // The cluster count must be the FAT type's, and a FAT much smaller would not do: DOS
    // makes it no larger than needed, mkfs.fat a little larger (it counts the FATs' own
    // sectors and the root folder as clusters), by an eighth at most.
    const size_t slack = (1 + place_.fatSectors / 8) * size_t{SECTOR_BYTES};
    const uint32_t smallerCapacity = fat_.size() > slack ? FatEntryCapacity(type_, fat_.size() - slack) : 0;
    if (type_ != FatType::Fat32 && TypeOfClusterCount(c.clusterCount) != type_) return std::nullopt;
    if (c.clusterCount + 2 <= smallerCapacity) return std::nullopt;
    c.fatFits = toBound + 2 <= capacity_;
    c.sizeMisfits = sizeMisfits;
    c.dots = Dots(root, dataLba, sectorsPerCluster, c.clusterCount);
    return c;
}

std::vector<Candidate> Inferrer::Candidates(std::string& rootWhy, uint32_t& subfolderCount, uint32_t& fileCount) {
    std::vector<Candidate> all;
    std::optional<RootContents> fixedRoot;
    std::vector<uint32_t> rootSizes = {0};
    if (type_ != FatType::Fat32) {
        std::vector<uint8_t> bytes;
        ReadSectors(RootLba(), std::min<uint32_t>(MAX_ROOT_ENTRIES / ROOT_ENTRIES_A_SECTOR,
                                                  static_cast<uint32_t>(disk_.SectorCount() - std::min(disk_.SectorCount(), RootLba()))),
                    bytes);
        fixedRoot = ReadRootContents(ParseFolder(bytes.data(), bytes.size(), false));
        rootSizes = RootEntryCandidates(fixedRoot->usedEntries, rootWhy);
    }
    for (uint32_t spc = 1; spc <= MAX_CLUSTER_SECTORS; spc *= 2) {
        const RootContents root = fixedRoot ? *fixedRoot : Fat32Root(spc);
        subfolderCount = std::max(subfolderCount, static_cast<uint32_t>(root.subfolders.size()));
        fileCount = std::max(fileCount, static_cast<uint32_t>(root.files.size()));
        const uint32_t misfits = SizeMisfits(root, spc, capacity_ - 2);
        for (uint32_t entries : rootSizes)
            if (const std::optional<Candidate> c = Evaluate(entries, spc, root, misfits)) all.push_back(*c);
    }
    return all;
}

// Keeps the candidates best by `key` (smaller is better).
template <typename Key>
void KeepBest(std::vector<Candidate>& candidates, Key key) {
    if (candidates.empty()) return;
    const auto best = key(*std::min_element(candidates.begin(), candidates.end(),
                                            [&](const Candidate& a, const Candidate& b) { return key(a) < key(b); }));
    std::erase_if(candidates, [&](const Candidate& c) { return key(c) != best; });
}

std::string CandidateText(const Candidate& c, FatType type) {
    return Grouped(c.sectorsPerCluster) + " sectors a cluster" +
           (type == FatType::Fat32 ? "" : " with " + Grouped(c.rootEntries) + " root entries");
}

Inference Inferrer::Pinned(const Candidate& c, const std::string& rootWhy, uint32_t subfolders, uint32_t files) {
    Inference result;
    FatGeometry g;
    g.type = type_;
    g.fatSectors = place_.fatSectors;
    g.sectorsPerCluster = c.sectorsPerCluster;
    g.rootEntries = c.rootEntries;
    g.media = fat_[0];
    if (type_ == FatType::Fat32) g.rootCluster = 2, g.fsInfoSector = 1, g.backupBootSector = 6;
    const StartChoice start = InferStart(disk_, g, place_.fat1Lba, place_.lowLba);
    g.start = start.start;
    g.reservedSectors = static_cast<uint32_t>(place_.fat1Lba - start.start);
    g.sectors = g.DataLba() - g.start + uint64_t{c.clusterCount} * c.sectorsPerCluster;
    if (type_ == FatType::Fat32 && g.reservedSectors < 7) g.fsInfoSector = 0, g.backupBootSector = 0;
    result.evidence.push_back(std::string(FatTypeName(type_)) +
                              ": the FAT's first entries and its " + Grouped(place_.fatSectors) + " sectors");
    result.evidence.push_back(Grouped(c.sectorsPerCluster) + " sectors a cluster: " + Grouped(c.dots) + " of " +
                              Grouped(subfolders) + " subfolders of the root begin with their '.' there, " +
                              Grouped(files - c.sizeMisfits) + " of " + Grouped(files) + " root files fit their chains" +
                              (c.fatFits ? ", the FAT just holds the clusters up to the bound" : ""));
    if (type_ == FatType::Fat32) result.evidence.push_back("root folder at cluster 2, where the data area begins");
    else result.evidence.push_back(Grouped(c.rootEntries) + " root entries: " + rootWhy);
    result.evidence.push_back(start.evidence);
    result.evidence.push_back(Grouped(g.sectors) + " sectors: " + Grouped(c.clusterCount) + " clusters, bounded by " +
                              (c.fatFits ? "sector " + Grouped(place_.limitLba) + " (the next file system or the disk's end)"
                                         : "the FAT's capacity"));
    const FolderCheck check = CheckFolders(disk_, g, fat_);
    result.evidence.push_back(check.Text());
    if (!check.Consistent()) {
        result.reason = "the folders do not agree with " + CandidateText(c, type_) + ": " + check.Text();
        return result;
    }
    result.geometry = g;
    return result;
}

Inference Inferrer::Run() {
    std::string rootWhy;
    uint32_t subfolders = 0, files = 0;
    std::vector<Candidate> candidates = Candidates(rootWhy, subfolders, files);
    // Most subfolders found where their '.' should be, then fewest misfit files, then a FAT
    // just big enough; for the root's size, the largest the zeroed root allows.
    KeepBest(candidates, [](const Candidate& c) { return -int64_t{c.dots}; });
    KeepBest(candidates, [](const Candidate& c) { return int64_t{c.sizeMisfits}; });
    if (candidates.size() > 1) KeepBest(candidates, [](const Candidate& c) { return c.fatFits ? 0 : 1; });
    if (candidates.size() > 1 && subfolders == 0)
        KeepBest(candidates, [](const Candidate& c) { return -int64_t{c.rootEntries}; });
    if (candidates.size() == 1) return Pinned(candidates[0], rootWhy, subfolders, files);
    Inference result;
    if (candidates.empty()) {
        result.reason = "no cluster size and root size fit the FAT's size and the space up to sector " +
                        Grouped(place_.limitLba);
        return result;
    }
    result.reason = "several geometries fit the FAT and the folders equally:";
    for (size_t i = 0; i < candidates.size() && i < MAX_CANDIDATES_NAMED; ++i)
        result.reason += (i == 0 ? " " : "; ") + CandidateText(candidates[i], type_);
    if (candidates.size() > MAX_CANDIDATES_NAMED) result.reason += "; and " + Grouped(candidates.size() - MAX_CANDIDATES_NAMED) + " more";
    return result;
}

}  // namespace

std::vector<FatType> TypesOfFirstEntries(const std::vector<uint8_t>& fat) {
    std::vector<FatType> types;
    if (fat.size() < 8 || fat[0] < 0xF0) return types;
    const auto entry1 = [&](FatType t) { return ReadFatEntry(fat.data(), fat.size(), t, 1); };
    const size_t sectors = fat.size() / SECTOR_BYTES;
    // FAT32: entry 0 is 0FFFFFxxh and entry 1 an end mark, perhaps with its two flag bits clear.
    // Its four top bits are reserved (zero), which FAT16's second entry never has.
    if (fat[1] == 0xFF && fat[2] == 0xFF && fat[3] == 0x0F && HoldsEntry1Mark(FatType::Fat32, entry1(FatType::Fat32)))
        types.push_back(FatType::Fat32);
    // FAT16: FFxxh and an end mark, perhaps with its two flag bits clear. At least 4,085 clusters.
    if (fat[1] == 0xFF && HoldsEntry1Mark(FatType::Fat16, entry1(FatType::Fat16)) && FatEntryCapacity(FatType::Fat16, fat.size()) >= FAT16_LEAST_CLUSTERS + 2)
        types.push_back(FatType::Fat16);
    // FAT12: FxxFFFh over three bytes; a FAT of at most 4,086 entries.
    if (fat[1] == 0xFF && fat[2] == 0xFF && sectors <= 12) types.push_back(FatType::Fat12);
    return types;
}

Inference InferGeometry(DiskLayer& disk, const FatPlace& place, const std::vector<uint8_t>& fat) {
    const std::vector<FatType> types = TypesOfFirstEntries(fat);
    if (types.empty()) return {std::nullopt, "its first entries hold no media byte and end-of-chain mark", {}};
    Inference last;
    for (FatType type : types) {
        last = Inferrer(disk, place, fat, type).Run();
        if (last.geometry) return last;
    }
    return last;
}

}  // namespace host
