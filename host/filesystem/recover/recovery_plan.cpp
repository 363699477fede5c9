#include "host/filesystem/recover/recovery_plan.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/folder_entries.h"
#include "host/filesystem/recover/safe_name.h"
#include "host/filesystem/find/short_name.h"

namespace host {

namespace {

// An owner of a cluster: 1 + the file's index, or FOLDER_OWNER | the folder's index; 0: none.
constexpr uint32_t FOLDER_OWNER = 0x80000000u;

// A folder met in its parent's listing, to be walked.
struct Pending {
    uint64_t address = 0;
    uint32_t firstCluster = 0;  // 0: the root of a FAT12 or FAT16, which has no chain
    size_t parent = NO_INDEX;
    std::string name, path;
    int64_t modified = 0;
    bool deleted = false;
};

// "." and ".." of a subfolder, and the volume label, which the reader lists among the files.
bool HoldsNoFile(const QuorvanTskEntry& e) {
    return IsDotEntry(e.shortEntry) || IsVolumeLabel(e.shortEntry);
}

std::string Joined(const std::string& path, const std::string& name) { return path.empty() ? name : path + "/" + name; }

class Planner {
public:
    Planner(const TskFileSystem& fs, const OverlayDisk& disk, const FileSystemFinding& f, const RecoveryOptions& options,
            RecoveryPlan& plan)
        : fs_(fs), disk_(disk), f_(f), g_(*f.geometry), options_(options), plan_(plan),
          clusterBytes_(uint64_t{g_.sectorsPerCluster} * SECTOR_BYTES),
          owner_(size_t{g_.ClusterCount()} + 2, 0), disputed_(f.disputedEntries.begin(), f.disputedEntries.end()) {}

    void Run() {
        std::vector<Pending> stack;
        stack.push_back({fs_.RootAddress(), static_cast<uint32_t>(RootKey()), NO_INDEX, "", "", 0, false});
        seen_[RootKey()] = "/";
        while (!stack.empty()) {
            const Pending next = std::move(stack.back());
            stack.pop_back();
            Walk(next, stack);
        }
    }

private:
    uint64_t RootKey() const { return g_.type == FatType::Fat32 ? g_.rootCluster : 0; }

    void Walk(const Pending& p, std::vector<Pending>& stack) {
        std::string error;
        const TskFolder dir(fs_, p.address, error);
        if (!dir.Read()) {
            if (p.parent == NO_INDEX) plan_.error = {UnreadFailure::RootUnreadable, 0, {}, error};
            else plan_.leftOut.push_back({p.path, LeftOutReason::FolderUnreadable, error, 0, {}});
            return;
        }
        const size_t index = plan_.folders.size();
        plan_.folders.push_back({p.parent, p.name, p.path, p.modified, p.deleted});
        if (!p.deleted && p.firstCluster != 0) ClaimFolder(index, p.firstCluster);
        if (!p.deleted && p.firstCluster == 0) NoteUnreadable(index, g_.RootLba(), g_.RootSectors());
        std::vector<Pending> subfolders;
        for (size_t i = 0; i < dir.Size(); ++i) {
            const QuorvanTskEntry& e = dir.Entry(i);
            if (e.type == QUORVAN_TSK_OTHER || HoldsNoFile(e)) continue;
            const bool deleted = p.deleted || e.unallocated != 0;
            if (deleted && !options_.deleted) continue;
            const std::string text = NameOf(e);
            const std::string path = Joined(p.path, text);
            if (e.type == QUORVAN_TSK_REGULAR) {
                File(e, index, SafeName(text), path, deleted);
            } else if (const auto [at, first] = seen_.emplace(e.firstCluster, path); !first) {
                plan_.leftOut.push_back({path, LeftOutReason::FolderReachedAgain, at->second, 0, {}});
            } else {
                subfolders.push_back({e.address, e.firstCluster, index, SafeName(text), path, e.modified, deleted});
            }
        }
        std::move(subfolders.rbegin(), subfolders.rend(), std::back_inserter(stack));  // walked in listing order
    }

    // The reader's name, or the short entry's in the DOS code page where the reader had only
    // that (and made '^' of what it could not spell) or did not list the entry at all.
    std::string NameOf(const QuorvanTskEntry& e) const {
        if (e.raw != 0 || IsReaderShortName(e.name, e.shortEntry)) return ShortNameText(e.shortEntry, options_.codePage);
        return e.name;
    }

    void File(const QuorvanTskEntry& e, size_t folder, const std::string& name, const std::string& path, bool deleted) {
        PlannedFile file;
        file.folder = folder;
        file.name = name;
        file.path = path;
        file.size = e.size > 0 ? static_cast<uint64_t>(e.size) : 0;
        file.modified = e.modified;
        file.deleted = deleted;
        file.fromShortEntry = e.raw != 0;
        const uint64_t needed = (file.size + clusterBytes_ - 1) / clusterBytes_;
        if (deleted && !ClustersFree(e.firstCluster, needed))
            return plan_.leftOut.push_back({path, LeftOutReason::DeletedClustersInUse, "", 0, {}});
        const size_t self = plan_.files.size();
        plan_.files.push_back(std::move(file));
        if (deleted) ClaimRun(self, e.firstCluster, needed);
        else ClaimChain(self, e.firstCluster, needed);
        PlannedFile& planned = plan_.files[self];
        planned.bytes = std::min(planned.size, planned.clusters.size() * clusterBytes_);
        plan_.bytes += planned.bytes;
        plan_.leftOutBytes += planned.leftOut;
    }

    // A deleted file can be read back only where all the clusters after its first, as many as
    // its size needs, are still free.
    bool ClustersFree(uint32_t first, uint64_t needed) const {
        if (needed == 0) return true;
        if (first < 2 || first + needed > uint64_t{g_.ClusterCount()} + 2) return false;
        for (uint64_t c = first; c < first + needed; ++c)
            if (ReadFatEntry(f_.mergedFat.data(), f_.mergedFat.size(), g_.type, static_cast<uint32_t>(c)) != 0) return false;
        return true;
    }

    // Takes `cluster` for file `self`: false where another file, a folder or the file itself has it.
    bool Take(size_t self, uint32_t cluster, uint64_t needed) {
        PlannedFile& file = plan_.files[self];
        const uint32_t owner = owner_[cluster];
        if (owner == 0) {
            owner_[cluster] = static_cast<uint32_t>(self + 1);
            file.clusters.push_back(cluster);
            if (disputed_.count(cluster) != 0 && file.state == FileState::Intact) file.state = FileState::ThroughDisputedEntry;
            return true;
        }
        if (owner == self + 1) return file.state = FileState::ChainBroken, false;  // back into itself
        if ((owner & FOLDER_OWNER) != 0) CrossLinkFolder(self, owner & ~FOLDER_OWNER);
        else CrossLink(self, owner - 1);
        file.leftOut = std::min(file.size, needed * clusterBytes_) - file.clusters.size() * clusterBytes_;
        return false;
    }

    void CrossLinkFolder(size_t file, size_t folder) {
        PlannedFile& f = plan_.files[file];
        f.state = FileState::CrossLinked;
        if (f.crossLinkedWith == NO_INDEX && f.crossLinkedFolder == NO_INDEX) f.crossLinkedFolder = folder;
    }

    // Takes the chain of folder `index` from `first` on: a file that took one of its clusters
    // before is cross-linked with it; where the chain breaks, the entries past it are lost and
    // the folder is named. Where it joins another folder's clusters, the rest is that folder's.
    void ClaimFolder(size_t index, uint32_t first) {
        const uint32_t self = FOLDER_OWNER | static_cast<uint32_t>(index);
        std::unordered_set<uint32_t> filesClusters;  // passed through, owned by files: a loop may run through them
        uint32_t cluster = first;
        for (uint64_t count = 1;; ++count) {
            if (cluster < 2 || cluster >= g_.ClusterCount() + 2 || owner_[cluster] == self) return FolderBroken(index, count - 1);
            const uint32_t owner = owner_[cluster];
            if (owner != 0 && (owner & FOLDER_OWNER) == 0 && !filesClusters.insert(cluster).second)
                return FolderBroken(index, count - 1);
            NoteUnreadable(index, g_.ClusterLba(cluster), g_.sectorsPerCluster);
            if (owner == 0) owner_[cluster] = self;
            else if ((owner & FOLDER_OWNER) != 0) return;
            else CrossLinkFolder(owner - 1, index);
            const uint32_t next = ReadFatEntry(f_.mergedFat.data(), f_.mergedFat.size(), g_.type, cluster);
            if (EndsChain(g_.type, next)) return;
            if (next == 0 || next == BadClusterMark(g_.type)) return FolderBroken(index, count);
            cluster = next;
        }
    }

    void FolderBroken(size_t index, uint64_t clusters) { Name(index, LeftOutReason::FolderChainBroken, clusters); }

    // Counts the sectors of [lba, lba + count) of folder `index` that its listing could not
    // read (the reader read them just now): their entries are lost, and the folder is named.
    void NoteUnreadable(size_t index, uint64_t lba, uint64_t count) {
        uint64_t unreadable = 0;
        for (uint64_t s = 0; s < count; ++s) unreadable += disk_.Unreadable(lba + s, 1) ? 1 : 0;
        if (unreadable == 0) return;
        if (!plan_.leftOut.empty() && plan_.leftOut.back().reason == LeftOutReason::FolderSectorsUnreadable &&
            plan_.leftOut.back().path == plan_.folders[index].path)
            plan_.leftOut.back().count += unreadable;
        else
            Name(index, LeftOutReason::FolderSectorsUnreadable, unreadable);
    }

    void Name(size_t index, LeftOutReason reason, uint64_t count) {
        LeftOut l{plan_.folders[index].path, reason, "", 0, {}};
        l.count = count;
        plan_.leftOut.push_back(std::move(l));
    }

    void CrossLink(size_t self, size_t other) {
        PlannedFile& file = plan_.files[self];
        PlannedFile& first = plan_.files[other];
        file.state = first.state = FileState::CrossLinked;
        file.crossLinkedWith = other;
        if (first.crossLinkedWith == NO_INDEX) first.crossLinkedWith = self;
    }

    void ClaimChain(size_t self, uint32_t cluster, uint64_t needed) {
        for (uint64_t count = 0; count < needed; ++count) {
            if (cluster < 2 || cluster >= g_.ClusterCount() + 2) return void(plan_.files[self].state = FileState::ChainBroken);
            if (!Take(self, cluster, needed)) return;
            const uint32_t next = ReadFatEntry(f_.mergedFat.data(), f_.mergedFat.size(), g_.type, cluster);
            PlannedFile& file = plan_.files[self];
            if (count + 1 == needed) {  // a chain that runs on past its size is no chain of it
                if (!EndsChain(g_.type, next) && file.state != FileState::CrossLinked) file.state = FileState::ChainBroken;
                return;
            }
            if (EndsChain(g_.type, next)) return void(file.state = FileState::Truncated);
            if (next == 0 || next == BadClusterMark(g_.type)) return void(file.state = FileState::ChainBroken);
            cluster = next;
        }
    }

    void ClaimRun(size_t self, uint32_t first, uint64_t needed) {
        for (uint64_t c = first; c < first + needed; ++c)
            if (!Take(self, static_cast<uint32_t>(c), needed)) return;
    }

    const TskFileSystem& fs_;
    const OverlayDisk& disk_;
    const FileSystemFinding& f_;
    const FatGeometry& g_;
    const RecoveryOptions& options_;
    RecoveryPlan& plan_;
    const uint64_t clusterBytes_;
    std::vector<uint32_t> owner_;  // for each cluster, its owner (see FOLDER_OWNER)
    std::set<uint32_t> disputed_;
    std::unordered_map<uint64_t, std::string> seen_;  // a folder's first cluster: where it was met
};

}  // namespace

RecoveryPlan PlanRecovery(const TskFileSystem& fs, const OverlayDisk& disk, const FileSystemFinding& finding,
                          const RecoveryOptions& options) {
    RecoveryPlan plan;
    Planner(fs, disk, finding, options, plan).Run();
    return plan;
}

}  // namespace host
