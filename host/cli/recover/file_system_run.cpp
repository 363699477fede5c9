#include "host/cli/recover/file_system_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/cli/recover/recovery_words.h"
#include "host/cli/reports/finding_json.h"
#include "host/filesystem/find/inference.h"
#include "host/filesystem/find/number_text.h"
#include "host/filesystem/recover/recovery.h"

namespace host {

namespace {

constexpr std::chrono::milliseconds REDRAW_PERIOD{250};

// The line redrawn in place on standard error while files are copied.
class CopyProgress {
public:
    explicit CopyProgress(bool shown) : shown_(shown) {}
    ~CopyProgress() { Hide(); }
    void Show(const std::string& what, uint64_t files, uint64_t bytes, uint64_t planned) {
        const auto now = std::chrono::steady_clock::now();
        if (!shown_ || (length_ > 0 && now - last_ < REDRAW_PERIOD)) return;
        last_ = now;
        const std::string line = "quorvan: " + what + ": " + Grouped(files) + " files, " + Grouped(bytes >> 20) + " of " +
                                 Grouped((planned + (1 << 20) - 1) >> 20) + " MiB";
        std::string text = "\r" + line;
        if (line.size() < length_) text += std::string(length_ - line.size(), ' ');
        std::fputs(text.c_str(), stderr);
        length_ = line.size();
    }
    void Hide() {
        if (length_ == 0) return;
        std::string wipe(length_ + 2, ' ');
        wipe.front() = wipe.back() = '\r';
        std::fputs(wipe.c_str(), stderr);
        length_ = 0;
    }

private:
    bool shown_;
    size_t length_ = 0;
    std::chrono::steady_clock::time_point last_;
};

// The output holds one folder open for each level of the folder being filled: as many as
// the file system nests, so the soft limit of open files is raised to the hard one.
void AllowDeepFolders() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool Recover(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, const MachineOptions& options,
             RunFacts& facts, const std::function<void(const std::string&)>& notice) {
    std::string error;
    std::optional<OutputFolder> top = OutputFolder::OpenTop(options.recoverDir, error);
    if (!top) return notice(error), false;
    CopyProgress progress(options.progress.value_or(isatty(STDERR_FILENO) == 1));
    AllowDeepFolders();
    bool all = true;
    for (const FileSystemFinding& f : findings) {
        if (!f.geometry) continue;
        const std::string what = "recovering FAT at sector " + Grouped(f.fat1Lba);
        RecoveryOptions recoveryOptions{options.recoverDeleted, [&](uint64_t files, uint64_t bytes, uint64_t planned) {
                                            progress.Show(what, files, bytes, planned);
                                        }, options.codePage.empty() ? "CP850" : options.codePage};
        const Recovery r = RecoverFiles(disk, f, *top, recoveryOptions);
        progress.Hide();
        for (const std::string& line : RecoveryLines(f, r, options.recoverDir)) notice(line);
        facts.fileSystems[f.fat1Lba]["recovery"] = RecoveryJson(r, options.recoverDir);
        all = all && r.error.empty() && std::all_of(r.files.begin(), r.files.end(), IsWritten);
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
                    const std::function<void(const std::string&)>& notice) {
    if (!options.fileSystems && options.recoverDir.empty()) return true;
    if (disk == nullptr) return notice("no disk was examined: no file system to look for"), options.recoverDir.empty();
    std::vector<platform::FatRowNote> rows;
    for (const platform::FatRowNote& row : record.rows)
        if (row.printed) rows.push_back(row);
    const std::vector<FileSystemFinding> findings = FindFileSystems(*disk, rows);
    facts.foundFileSystems.emplace();
    for (const FileSystemFinding& f : findings) {
        notice(FindingLine(f));
        facts.fileSystems[f.fat1Lba] = FindingJson(f);
        facts.foundFileSystems->push_back({f.fat1Lba, f.fat2Lba, f.fatSize, f.geometry, f.source, f.reason, {}, {}, {}});
    }
    return options.recoverDir.empty() || Recover(*disk, findings, options, facts, notice);
}

}  // namespace host
