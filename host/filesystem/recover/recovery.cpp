#include "host/filesystem/recover/recovery.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/find/chain_walk.h"
#include "host/filesystem/find/fat_entries.h"
#include "host/filesystem/find/folder_entries.h"
#include "host/filesystem/recover/overlay_disk.h"
#include "host/filesystem/recover/safe_name.h"
#include "host/filesystem/recover/tsk_image.h"

namespace host {

namespace {

constexpr size_t COPY_CHUNK = 4 << 20;  // a file is read in runs of clusters up to this much
constexpr int MAX_DEPTH = 64;
// The Sleuth Kit numbers a FAT folder entry by its place: from 3, sixteen a sector, from
// the first sector after the FATs.
constexpr uint64_t FIRST_ENTRY_NUMBER = 3;

// A folder of the output made only when something goes into it (the deleted tree).
struct LazyFolder {
    const OutputFolder* made = nullptr;
    LazyFolder* parent = nullptr;
    std::string name;  // to make in the parent
    std::string path;  // under the --recover folder, once made
    std::optional<OutputFolder> own;
    bool failed = false;

    const OutputFolder* Get(std::string& error) {
        if (made != nullptr || failed) return made;
        const OutputFolder* up = parent != nullptr ? parent->Get(error) : nullptr;
        std::string used;
        if (up != nullptr) own = up->MakeFolder(name, used, error);
        if (!own) return failed = true, nullptr;
        path = parent->path.empty() ? used : parent->path + "/" + used;
        name = used;
        return made = &*own;
    }
};

class Recoverer {
public:
    Recoverer(OverlayDisk& disk, const TskFileSystem& fs, const FileSystemFinding& f, const RecoveryOptions& options,
              Recovery& result)
        : disk_(disk), fs_(fs), f_(f), g_(*f.geometry), options_(options), result_(result),
          disputed_(f.disputedEntries.begin(), f.disputedEntries.end()), buffer_(COPY_CHUNK) {}

    void Folder(uint64_t address, LazyFolder& live, LazyFolder& gone, bool insideDeleted, int depth);

private:
    // The folder entry numbered `address`, read from the disk itself; false for none.
    bool EntryAt(uint64_t address, uint8_t (&entry)[FOLDER_ENTRY_BYTES]);
    uint32_t FirstCluster(uint64_t address);
    bool IsVolumeLabel(uint64_t address);
    FileState StateOf(uint32_t first, uint64_t size) const;
    bool ClustersFree(uint32_t first, uint64_t size) const;
    bool HoldsUnreadable(uint32_t first, uint64_t size, bool deleted) const;
    void Entry(const TskFile& file, LazyFolder& live, LazyFolder& gone, bool insideDeleted, int depth);
    void CopyFile(const TskFile& file, LazyFolder& into, const std::string& name, bool deleted);
    void Copy(const TskFile& file, int fd, RecoveredFile& out);

    OverlayDisk& disk_;
    const TskFileSystem& fs_;
    const FileSystemFinding& f_;
    const FatGeometry& g_;
    const RecoveryOptions& options_;
    Recovery& result_;
    std::set<uint32_t> disputed_;
    std::set<uint64_t> foldersSeen_;
    std::vector<char> buffer_;
};

// The first cluster its folder entry names, read from the entry itself.
bool Recoverer::EntryAt(uint64_t address, uint8_t (&entry)[FOLDER_ENTRY_BYTES]) {
    if (address < FIRST_ENTRY_NUMBER) return false;
    const uint64_t index = address - FIRST_ENTRY_NUMBER;
    const uint64_t offset = (g_.RootLba() + index / 16) * SECTOR_BYTES + index % 16 * FOLDER_ENTRY_BYTES;
    return disk_.ReadBytes(offset, entry, sizeof entry);
}

uint32_t Recoverer::FirstCluster(uint64_t address) {
    uint8_t entry[FOLDER_ENTRY_BYTES];
    return EntryAt(address, entry) ? ParseFolderEntry(entry, g_.type == FatType::Fat32).firstCluster : 0;
}

// The library lists the volume label as an empty file ("LABEL (Volume Label Entry)"),
// deleted or not; it holds no file. Its attribute byte tells.
bool Recoverer::IsVolumeLabel(uint64_t address) {
    uint8_t entry[FOLDER_ENTRY_BYTES];
    return EntryAt(address, entry) && host::IsVolumeLabel(entry);
}

FileState Recoverer::StateOf(uint32_t first, uint64_t size) const {
    if (size == 0) return FileState::Intact;
    const uint64_t clusterBytes = uint64_t{g_.sectorsPerCluster} * SECTOR_BYTES;
    const uint64_t needed = (size + clusterBytes - 1) / clusterBytes;
    const Chain chain = FollowChain(f_.mergedFat, g_.type, first, g_.ClusterCount(),
                                    static_cast<uint32_t>(std::min<uint64_t>(needed, g_.ClusterCount())));
    if (chain.clusters.size() < needed) return chain.ends ? FileState::Truncated : FileState::ChainBroken;
    for (uint32_t cluster : chain.clusters)
        if (disputed_.count(cluster) != 0) return FileState::ThroughDisputedEntry;
    return FileState::Intact;
}

// A deleted file can be read back only where all the clusters after its first, as many as
// its size needs, are still free.
bool Recoverer::ClustersFree(uint32_t first, uint64_t size) const {
    if (size == 0) return true;
    const uint64_t clusterBytes = uint64_t{g_.sectorsPerCluster} * SECTOR_BYTES;
    const uint64_t needed = (size + clusterBytes - 1) / clusterBytes;
    if (first < 2 || first + needed > uint64_t{g_.ClusterCount()} + 2) return false;
    for (uint64_t c = first; c < first + needed; ++c)
        if (ReadFatEntry(f_.mergedFat.data(), f_.mergedFat.size(), g_.type, static_cast<uint32_t>(c)) != 0) return false;
    return true;
}

// Whether a sector of the file's clusters (its chain; for a deleted file the run after its
// first) could not be read: while it was copied, or before, when the reader's cache took
// it in with a folder.
bool Recoverer::HoldsUnreadable(uint32_t first, uint64_t size, bool deleted) const {
    if (size == 0) return false;
    const uint64_t clusterBytes = uint64_t{g_.sectorsPerCluster} * SECTOR_BYTES;
    const uint32_t needed = static_cast<uint32_t>(std::min<uint64_t>((size + clusterBytes - 1) / clusterBytes, g_.ClusterCount()));
    std::vector<uint32_t> clusters;
    if (!deleted) clusters = FollowChain(f_.mergedFat, g_.type, first, g_.ClusterCount(), needed).clusters;
    else
        for (uint32_t c = first; c - first < needed && c < g_.ClusterCount() + 2; ++c) clusters.push_back(c);
    return std::any_of(clusters.begin(), clusters.end(),
                       [&](uint32_t c) { return disk_.Unreadable(g_.ClusterLba(c), g_.sectorsPerCluster); });
}

void Recoverer::Copy(const TskFile& file, int fd, RecoveredFile& out) {
    while (out.written < out.size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), out.size - out.written));
        const int64_t got = file.Read(out.written, buffer_.data(), want);
        if (got <= 0) break;
        for (int64_t done = 0; done < got;) {
            const ssize_t n = write(fd, buffer_.data() + done, static_cast<size_t>(got - done));
            if (n <= 0) return void(out.error = "a write failed");
            done += n;
        }
        out.written += static_cast<uint64_t>(got);
        result_.bytes += static_cast<uint64_t>(got);
        if (options_.progress) options_.progress(result_.files.size(), result_.bytes);
    }
    if (out.written < out.size && out.state == FileState::Intact) out.state = FileState::Truncated;
}

void Recoverer::CopyFile(const TskFile& file, LazyFolder& into, const std::string& name, bool deleted) {
    const uint64_t size = file.Info().size > 0 ? static_cast<uint64_t>(file.Info().size) : 0;
    const uint32_t first = FirstCluster(file.Info().nameAddress);
    if (deleted && !ClustersFree(first, size)) return;
    RecoveredFile out{"", size, 0, deleted ? FileState::Intact : StateOf(first, size), deleted, ""};
    std::string error, made;
    const OutputFolder* folder = into.Get(error);
    const int fd = folder != nullptr ? folder->MakeFile(name, made, error) : -1;
    out.path = into.path + "/" + (fd >= 0 ? made : name);
    if (fd < 0) {
        out.error = error.empty() ? "its folder could not be made" : error;
    } else {
        Copy(file, fd, out);
        if (HoldsUnreadable(first, size, deleted)) out.state = FileState::Unreadable;
        if (close(fd) != 0 && out.error.empty()) out.error = "closing it failed";
        folder->SetTime(made, file.Info().modified);
    }
    if (!out.error.empty()) ++result_.failed;
    if (out.state != FileState::Intact || options_.inside) ++result_.marked;
    result_.files.push_back(std::move(out));
    if (options_.progress) options_.progress(result_.files.size(), result_.bytes);
}

void Recoverer::Entry(const TskFile& file, LazyFolder& live, LazyFolder& gone, bool insideDeleted, int depth) {
    const QuorvanTskEntry& info = file.Info();
    const std::string text = info.name;
    if (text == "." || text == "..") return;
    const bool deleted = insideDeleted || info.unallocated != 0;
    if (deleted && !options_.deleted) return;
    if (IsVolumeLabel(info.nameAddress)) return;
    const std::string safe = SafeName(text);
    if (info.type == QUORVAN_TSK_REGULAR) return CopyFile(file, deleted ? gone : live, safe, deleted);
    if (info.type != QUORVAN_TSK_FOLDER || depth >= MAX_DEPTH) return;
    if (!foldersSeen_.insert(info.address).second) return;  // a folder met twice: no loop
    LazyFolder subGone{nullptr, &gone, safe, "", std::nullopt, false};
    LazyFolder subLive{nullptr, &live, safe, "", std::nullopt, false};
    std::string error;
    if (!deleted) {
        if (subLive.Get(error) == nullptr) return void(++result_.failed);
        ++result_.folders;
    }
    Folder(info.address, deleted ? subGone : subLive, subGone, deleted, depth + 1);
    LazyFolder& made = deleted ? subGone : subLive;
    if (made.made != nullptr && made.parent->made != nullptr) made.parent->made->SetTime(made.name, info.modified);
}

void Recoverer::Folder(uint64_t address, LazyFolder& live, LazyFolder& gone, bool insideDeleted, int depth) {
    std::string error;
    const TskFolder dir(fs_, address, error);
    if (!dir.Read()) {
        if (depth == 0) result_.error = "its root folder cannot be read: " + error;
        return;
    }
    for (size_t i = 0; i < dir.Size(); ++i) {
        const TskFile file = dir.Entry(i);
        if (file.Open()) Entry(file, live, gone, insideDeleted, depth);
    }
}

// What the reader sees in place of the disk's own sectors: a boot sector where none
// matched (FAT32's backup where that matched), and the merged FAT over every copy.
void LayOver(OverlayDisk& overlay, DiskLayer& disk, const FileSystemFinding& f) {
    const FatGeometry& g = *f.geometry;
    if (f.source == GeometrySource::Inferred) {
        const SectorBytes boot = BuildBootSector(g);
        overlay.Lay(g.start, boot.data(), boot.size());
    } else if (f.source == GeometrySource::BackupBootSector) {
        uint8_t backup[SECTOR_BYTES];
        if (disk.Read(g.start + g.backupBootSector, 1, backup)) overlay.Lay(g.start, backup, sizeof backup);
    }
    for (uint32_t copy = 0; copy < g.fatCount; ++copy) overlay.Lay(g.FatLba(copy), f.mergedFat.data(), f.mergedFat.size());
}

}  // namespace

const char* FileStateName(FileState state) {
    switch (state) {
        case FileState::Intact: return "intact";
        case FileState::ThroughDisputedEntry: return "through a disputed FAT entry";
        case FileState::ChainBroken: return "chain broken";
        case FileState::Truncated: return "truncated";
        case FileState::Unreadable: return "unreadable sectors";
    }
    return "";
}

Recovery RecoverFiles(DiskLayer& disk, const FileSystemFinding& finding, const OutputFolder& top,
                      const RecoveryOptions& options) {
    Recovery result;
    result.fat1Lba = finding.fat1Lba;
    if (!finding.geometry || finding.mergedFat.empty()) return result.error = "its geometry is not pinned down", result;
    OverlayDisk overlay(disk);
    LayOver(overlay, disk, finding);
    TskFileSystem fs;
    if (!fs.Open(overlay, *finding.geometry, result.error)) return result;
    const std::string name = std::to_string(finding.fat1Lba) + (options.inside ? ".inside" : "");
    LazyFolder topFolder{&top, nullptr, "", "", std::nullopt, false};
    LazyFolder live{nullptr, &topFolder, name, "", std::nullopt, false};
    LazyFolder gone{nullptr, &topFolder, name + ".deleted", "", std::nullopt, false};
    std::string error;
    if (live.Get(error) == nullptr) return result.error = error, result;
    Recoverer(overlay, fs, finding, options, result).Folder(fs.RootAddress(), live, gone, false, 0);
    return result;
}

}  // namespace host
