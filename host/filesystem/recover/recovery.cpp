#include "host/filesystem/recover/recovery.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "host/filesystem/find/boot_sector.h"
#include "host/filesystem/recover/overlay_disk.h"
#include "host/filesystem/recover/recovery_plan.h"
#include "host/filesystem/recover/tsk_image.h"

namespace host {

namespace {

constexpr size_t COPY_CHUNK = 4 << 20;  // a file is read in runs of clusters up to this much

// What the plan knows of a file, before anything of it is written.
RecoveredFile FromPlan(const PlannedFile& p, bool inside) {
    RecoveredFile f;
    f.path = p.path;
    f.size = p.size;
    f.modified = p.modified;
    f.leftOut = p.leftOut;
    f.state = p.state;
    f.deleted = p.deleted;
    f.fromShortEntry = p.fromShortEntry;
    f.insideAnother = inside;
    return f;
}

// The output folders of one tree (the file system's, or its .deleted twin) from the top down
// to the folder being filled; a folder is made when something goes into it, closed (and its
// time set) once the walk has left it.
class OutputPath {
public:
    OutputPath(const OutputFolder& top, std::string name, const std::vector<PlannedFolder>& folders)
        : top_(top), topName_(std::move(name)), folders_(folders) {}
    ~OutputPath() { Leave(0); }

    // The output folder of planned folder `index`, made with its parents where missing.
    const OutputFolder* Get(size_t index, OutputError& error) {
        std::vector<size_t> chain;
        for (size_t at = index; at != NO_INDEX; at = folders_[at].parent) chain.push_back(at);
        std::reverse(chain.begin(), chain.end());
        size_t keep = 0;
        while (keep < open_.size() && keep < chain.size() && open_[keep].folder == chain[keep]) ++keep;
        Leave(keep);
        while (open_.size() < chain.size()) {
            const size_t folder = chain[open_.size()];
            const OutputFolder& parent = open_.empty() ? top_ : *open_.back().made;
            std::string used;
            std::optional<OutputFolder> made =
                parent.MakeFolder(open_.empty() ? topName_ : folders_[folder].name, used, error);
            if (!made) return Leave(keep), nullptr;
            open_.push_back({folder, std::move(made), used, (open_.empty() ? "" : open_.back().path + "/") + used});
        }
        return &*open_.back().made;
    }
    const std::string& Path() const { return open_.back().path; }
    const std::string& Used() const { return open_.back().used; }

private:
    struct Open {
        size_t folder;
        std::optional<OutputFolder> made;
        std::string used, path;
    };
    void Leave(size_t keep) {
        while (open_.size() > keep) {
            const Open done = std::move(open_.back());
            open_.pop_back();
            const OutputFolder& parent = open_.empty() ? top_ : *open_.back().made;
            if (done.folder != 0) parent.SetTime(done.used, folders_[done.folder].modified);
        }
    }

    const OutputFolder& top_;
    std::string topName_;
    const std::vector<PlannedFolder>& folders_;
    std::vector<Open> open_;
};

class Copier {
public:
    Copier(OverlayDisk& disk, const FatGeometry& g, const RecoveryOptions& options, Recovery& result)
        : disk_(disk), g_(g), options_(options), result_(result), buffer_(COPY_CHUNK) {}

    void File(const PlannedFile& planned, OutputPath& tree, size_t folder) {
        RecoveredFile out = FromPlan(planned, options_.inside);
        std::string made;
        OutputError error;
        const OutputFolder* into = tree.Get(folder, error);
        const int fd = into != nullptr ? into->MakeFile(planned.name, made, error) : -1;
        out.path = (into != nullptr ? tree.Path() + "/" : "") + (fd >= 0 ? made : planned.name);
        if (fd < 0) {
            out.error = error;
        } else {
            Copy(planned, fd, out);
            if (close(fd) != 0 && !out.error.Any()) out.error = OutputSystemError();
            into->SetTime(made, planned.modified);
        }
        if (out.error.Any() || out.written < planned.bytes) out.state = FileState::NotWritten;
        result_.files.push_back(std::move(out));
        Progress();
    }

    void Progress() const {
        if (options_.progress) options_.progress(result_.files.size(), result_.bytes, result_.plannedBytes);
    }

private:
    // Its clusters in runs of neighbours, each run read at once, up to the bytes planned.
    void Copy(const PlannedFile& planned, int fd, RecoveredFile& out) {
        const uint64_t clusterBytes = uint64_t{g_.sectorsPerCluster} * SECTOR_BYTES;
        const size_t runMax = std::max<size_t>(1, buffer_.size() / clusterBytes);
        for (size_t i = 0; i < planned.clusters.size() && out.written < planned.bytes && !out.error.Any();) {
            size_t run = 1;
            while (i + run < planned.clusters.size() && run < runMax && planned.clusters[i + run] == planned.clusters[i] + run)
                ++run;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(run * clusterBytes, planned.bytes - out.written));
            if (!disk_.ReadBytes(g_.ClusterLba(planned.clusters[i]) * SECTOR_BYTES, reinterpret_cast<uint8_t*>(buffer_.data()),
                                 want))
                return void(out.error = {OutputFailure::BeyondDiskEnd, 0, {}});
            // A sector that failed in this read, or in an earlier one (of a folder), is zeros.
            const uint64_t lba = g_.ClusterLba(planned.clusters[i]);
            if (disk_.Unreadable(lba, uint64_t{run} * g_.sectorsPerCluster)) NoteUnreadable(lba, want, out);
            Write(fd, want, out);
            i += run;
        }
        if (!out.unreadableBytes.empty() && !out.error.Any()) out.state = FileState::Unreadable;
    }

    // The bytes about to be written from `size` bytes at `lba` on that lie in sectors that
    // could not be read, joined to the range before where they follow it.
    void NoteUnreadable(uint64_t lba, size_t size, RecoveredFile& out) const {
        for (uint64_t s = 0; s * SECTOR_BYTES < size; ++s) {
            if (!disk_.Unreadable(lba + s, 1)) continue;
            const uint64_t from = out.written + s * SECTOR_BYTES;
            const uint64_t to = std::min<uint64_t>(from + SECTOR_BYTES, out.written + size);
            if (!out.unreadableBytes.empty() && out.unreadableBytes.back().second == from)
                out.unreadableBytes.back().second = to;
            else
                out.unreadableBytes.emplace_back(from, to);
        }
    }

    void Write(int fd, size_t size, RecoveredFile& out) {
        for (size_t done = 0; done < size;) {
            const ssize_t n = write(fd, buffer_.data() + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return void(out.error = n < 0 ? OutputSystemError() : OutputError{OutputFailure::NothingWritten, 0, {}});
            done += static_cast<size_t>(n);
            out.written += static_cast<uint64_t>(n);
            result_.bytes += static_cast<uint64_t>(n);
        }
        Progress();
    }

    OverlayDisk& disk_;
    const FatGeometry& g_;
    const RecoveryOptions& options_;
    Recovery& result_;
    std::vector<char> buffer_;
};

// Names what `planned` (file `index`) shares clusters with: the other file's path in `files`,
// or the folder's in `folders`.
void NameCrossLink(const PlannedFile& planned, size_t index, std::vector<RecoveredFile>& files,
                   const std::vector<std::string>& folders) {
    RecoveredFile& f = files[index];
    if (planned.crossLinkedWith != NO_INDEX) f.crossLinkedWith = files[planned.crossLinkedWith].path;
    else if (planned.crossLinkedFolder != NO_INDEX) f.crossLinkedWith = folders[planned.crossLinkedFolder];
    f.crossLinkedWithFolder = planned.crossLinkedWith == NO_INDEX && planned.crossLinkedFolder != NO_INDEX;
}

void CopyPlan(const RecoveryPlan& plan, OverlayDisk& disk, const FatGeometry& g, const OutputFolder& top,
              const std::string& name, const RecoveryOptions& options, Recovery& result) {
    OutputPath live(top, name, plan.folders), gone(top, name + ".deleted", plan.folders);
    Copier copier(disk, g, options, result);
    OutputError error;
    std::vector<std::string> made(plan.folders.size());  // where each folder went, for what is cross-linked with it
    size_t file = 0;
    for (size_t folder = 0; folder < plan.folders.size(); ++folder) {
        if (!plan.folders[folder].deleted) {
            // Its files are tried even so: each says why it could not be written.
            if (live.Get(folder, error) == nullptr) {
                result.leftOut.push_back({plan.folders[folder].path, LeftOutReason::FolderNotMade, "", 0, error});
                made[folder] = plan.folders[folder].path;
            } else {
                if (folder != 0) ++result.folders;
                made[folder] = live.Path();
            }
        }
        for (; file < plan.files.size() && plan.files[file].folder == folder; ++file)
            copier.File(plan.files[file], plan.files[file].deleted ? gone : live, folder);
    }
    for (size_t i = 0; i < plan.files.size(); ++i)
        NameCrossLink(plan.files[i], i, result.files, made);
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

// Opens the file system over the overlay and plans its recovery; false with `result.error`.
bool Plan(OverlayDisk& overlay, DiskLayer& disk, const FileSystemFinding& finding, const RecoveryOptions& options,
          RecoveryPlan& plan, Recovery& result) {
    result.fat1Lba = finding.fat1Lba;
    result.inside = options.inside;
    if (!finding.geometry || finding.mergedFat.empty()) return result.error.failure = UnreadFailure::NotPinnedDown, false;
    LayOver(overlay, disk, finding);
    TskFileSystem fs;
    if (!fs.Open(overlay, *finding.geometry, result.error)) return false;
    plan = PlanRecovery(fs, overlay, finding, options);
    if (plan.error.Any()) return result.error = plan.error, false;
    result.plannedBytes = plan.bytes;
    result.bytesLeftOut = plan.leftOutBytes;
    result.leftOut = plan.leftOut;
    return true;
}

}  // namespace

Recovery RecoverFiles(DiskLayer& disk, const FileSystemFinding& finding, const OutputFolder& top,
                      const RecoveryOptions& options) {
    Recovery result;
    OverlayDisk overlay(disk);
    RecoveryPlan plan;
    if (Plan(overlay, disk, finding, options, plan, result))
        CopyPlan(plan, overlay, *finding.geometry, top, std::to_string(finding.fat1Lba) + (options.inside ? ".inside" : ""),
                 options, result);
    return result;
}

Recovery ListFiles(DiskLayer& disk, const FileSystemFinding& finding, const RecoveryOptions& options) {
    Recovery result;
    OverlayDisk overlay(disk);
    RecoveryPlan plan;
    if (!Plan(overlay, disk, finding, options, plan, result)) return result;
    for (size_t i = 0; i < plan.folders.size(); ++i)
        if (i != 0 && !plan.folders[i].deleted) ++result.folders;
    for (const PlannedFile& p : plan.files) result.files.push_back(FromPlan(p, options.inside));
    std::vector<std::string> paths;
    for (const PlannedFolder& folder : plan.folders) paths.push_back(folder.path);
    for (size_t i = 0; i < plan.files.size(); ++i) NameCrossLink(plan.files[i], i, result.files, paths);
    return result;
}

}  // namespace host
