#include "host/cli/recover/file_system_run.h"

#include <unistd.h>

#include <chrono>

#include "host/cli/recover/nesting_words.h"
#include "host/cli/reports/finding_json.h"
#include "host/filesystem/find/inference.h"
#include "host/filesystem/find/number_text.h"
#include "host/filesystem/recover/recovery.h"

namespace host {

namespace {

constexpr std::chrono::milliseconds REDRAW_PERIOD{250};

// The line redrawn in place on standard error, through the notice sink, while files are
// copied: at once, then at most every REDRAW_PERIOD.
class CopyProgress {
public:
    CopyProgress(NoticeSink& notices, bool shown) : notices_(notices), shown_(shown) {}
    ~CopyProgress() { Hide(); }
    void Show(const std::string& what, uint64_t files, uint64_t bytes) {
        const auto now = std::chrono::steady_clock::now();
        if (!shown_ || (drawn_ && now - last_ < REDRAW_PERIOD)) return;
        last_ = now;
        drawn_ = true;
        notices_.Show(what + ": " + Grouped(files) + " files, " + Grouped(bytes >> 20) + " MiB");
    }
    void Hide() {
        notices_.Wipe();
        drawn_ = false;
    }

private:
    NoticeSink& notices_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_;
};

using Nestings = std::vector<std::optional<FatNesting>>;

nlohmann::ordered_json RecoveryJson(const Recovery& r, const std::string& folder, bool inside) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const RecoveredFile& f : r.files)
        files.push_back({{"path", f.path},
                         {"size", f.size},
                         {"written", f.written},
                         {"state", FileStateName(f.state)},
                         {"marked", inside || f.state != FileState::Intact},
                         {"deleted", f.deleted},
                         {"error", f.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(f.error)}});
    return {{"folder", folder + "/" + RecoveryFolderName(r.fat1Lba, inside)},
            {"files_recovered", r.files.size() - r.failed},
            {"bytes", r.bytes},
            {"files_marked", r.marked},
            {"failed", r.failed},
            {"error", r.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.error)},
            {"files", files}};
}

std::string Summary(const FileSystemFinding& f, const Recovery& r, const std::string& folder, bool inside) {
    const std::string what = std::string(FatTypeName(f.geometry->type)) + " at sector " + Grouped(f.fat1Lba);
    if (!r.error.empty()) return what + ": its files could not be read: " + r.error;
    uint64_t deleted = 0;
    for (const RecoveredFile& file : r.files) deleted += file.deleted ? 1 : 0;
    std::string line = what + ": " + Counted(r.files.size() - deleted, "file", "files") + " and " +
                       Counted(r.folders, "folder", "folders") + " recovered into " + folder + "/" +
                       RecoveryFolderName(r.fat1Lba, inside) + ", " + Counted(r.bytes, "byte", "bytes") + ", " +
                       Counted(r.marked, "file", "files") + " marked";
    if (inside) line += " (its FAT lies inside another file system)";
    if (deleted > 0) line += ", " + Counted(deleted, "deleted file", "deleted files");
    if (r.failed > 0) line += "; " + Grouped(r.failed) + " could not be written";
    return line;
}

bool Recover(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, const Nestings& nestings,
             const MachineOptions& options, RunFacts& facts, NoticeSink& notices) {
    std::string error;
    std::optional<OutputFolder> top = OutputFolder::OpenTop(options.recoverDir, error);
    if (!top) return notices.Say(error), false;
    CopyProgress progress(notices, options.progress.value_or(isatty(STDERR_FILENO) == 1));
    bool all = true;
    for (size_t i = 0; i < findings.size(); ++i) {
        const FileSystemFinding& f = findings[i];
        if (!f.geometry) continue;
        const bool inside = nestings[i].has_value();
        const std::string what = "recovering FAT at sector " + Grouped(f.fat1Lba);
        RecoveryOptions recoveryOptions{options.recoverDeleted,
                                        [&](uint64_t files, uint64_t bytes) { progress.Show(what, files, bytes); },
                                        inside};
        const Recovery r = RecoverFiles(disk, f, *top, recoveryOptions);
        progress.Hide();
        notices.Say(Summary(f, r, options.recoverDir, inside));
        facts.fileSystems[f.fat1Lba]["recovery"] = RecoveryJson(r, options.recoverDir, inside);
        all = all && r.error.empty() && r.failed == 0;
    }
    return all;
}

}  // namespace

DiskLayer* ExaminedDisk(VirtualPc& pc, AtaController* ata, const RunRecord& record) {
    if (!record.run) return nullptr;
    const size_t index = DiskIndex(*record.run);
    if (IsBiosRun(*record.run)) {
        auto& disks = pc.Bios().Disks();
        return index < disks.size() ? &disks[index].storage : nullptr;
    }
    if (ata == nullptr || index >= 4) return nullptr;
    AtaDrive* drive = ata->Drive(static_cast<AtaPosition>(index));
    return drive != nullptr ? &drive->Storage() : nullptr;
}

bool RunFileSystems(DiskLayer* disk, const RunRecord& record, const MachineOptions& options, RunFacts& facts,
                    NoticeSink& notices) {
    if (!options.fileSystems && options.recoverDir.empty()) return true;
    if (disk == nullptr) return notices.Say("no disk was examined: no file system to look for"), options.recoverDir.empty();
    std::vector<platform::FatRowNote> rows;
    for (const platform::FatRowNote& row : record.rows)
        if (row.printed) rows.push_back(row);
    const std::vector<FileSystemFinding>& findings = facts.foundFileSystems.emplace(FindFileSystems(*disk, rows));
    const Nestings nestings = FindNestings(*disk, findings);
    for (size_t i = 0; i < findings.size(); ++i) {
        const FileSystemFinding& f = findings[i];
        const std::optional<FatNesting>& nesting = nestings[i];
        notices.Say(FindingLine(f) +
                    (nesting ? "; " + NestingText(*nesting, findings) + ", no file system of the disk" : ""));
        facts.fileSystems[f.fat1Lba] = FindingJson(f);
        facts.fileSystems[f.fat1Lba]["inside"] =
            nesting ? NestingJson(*nesting, findings) : nlohmann::ordered_json(nullptr);
    }
    return options.recoverDir.empty() || Recover(*disk, findings, nestings, options, facts, notices);
}

}  // namespace host
