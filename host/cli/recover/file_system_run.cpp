#include "host/cli/recover/file_system_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "host/bytes/number_text.h"
#include "host/cli/notices/finding_line.h"
#include "host/cli/notices/finding_words.h"
#include "host/cli/recover/nesting_words.h"
#include "host/cli/recover/output_words.h"
#include "host/cli/recover/recovery_words.h"
#include "host/filesystem/find/inference.h"
#include "host/filesystem/find/nested_fat_file.h"
#include "host/filesystem/find/short_name.h"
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
    void Show(const std::string& what, uint64_t files, uint64_t bytes, uint64_t planned) {
        const auto now = std::chrono::steady_clock::now();
        if (!shown_ || (drawn_ && now - last_ < REDRAW_PERIOD)) return;
        last_ = now;
        drawn_ = true;
        notices_.Show(what + ": " + Grouped(files) + " files, " + Grouped(bytes >> 20) + " of " +
                      Grouped((planned + (1 << 20) - 1) >> 20) + " MiB");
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
using InsideReads = std::vector<std::optional<InsideFileRead>>;

// What the recovery and the listing read for finding `i`: a FAT inside a file through that
// file, every other one over the disk.
struct Source {
    DiskLayer& disk;
    const FileSystemFinding& finding;
};

Source SourceOf(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, const InsideReads& reads, size_t i) {
    if (reads[i]) return {*reads[i]->file, reads[i]->finding};
    return {disk, findings[i]};
}

// The output holds one folder open for each level of the folder being filled: as many as
// the file system nests, so the soft limit of open files is raised to the hard one.
void AllowDeepFolders() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

RecoveryOptions OptionsOf(const MachineOptions& options, bool inside) {
    return {options.recoverDeleted, nullptr, options.codePage.empty() ? DEFAULT_CODE_PAGE : options.codePage, inside};
}

bool Recover(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, const Nestings& nestings,
             const InsideReads& reads, const MachineOptions& options, RunFacts& facts, NoticeSink& notices) {
    OutputError error;
    std::optional<OutputFolder> top = OutputFolder::OpenTop(options.recoverDir, error);
    if (!top) return notices.Say(OutputErrorText(error)), false;
    CopyProgress progress(notices, options.progress.value_or(isatty(STDERR_FILENO) == 1));
    AllowDeepFolders();
    bool all = true;
    for (size_t i = 0; i < findings.size(); ++i) {
        const Source source = SourceOf(disk, findings, reads, i);
        const FileSystemFinding& f = source.finding;
        if (!f.geometry) {
            // Nothing of it is copied: the run has not recovered everything the disk holds.
            notices.Say("FAT at sector " + Grouped(f.fat1Lba) + ": no files recovered: its file system cannot be pinned down" +
                        (f.candidates.empty() ? "" : " (settle it with --geometry)"));
            facts.fileSystemRuns[f.fat1Lba].notRecovered = RefusalText(f.refusal, f.candidates);
            all = false;
            continue;
        }
        const bool inside = nestings[i].has_value();
        const std::string what = "recovering FAT at sector " + Grouped(f.fat1Lba);
        RecoveryOptions recoveryOptions = OptionsOf(options, inside);
        recoveryOptions.progress = [&](uint64_t files, uint64_t bytes, uint64_t planned) {
            progress.Show(what, files, bytes, planned);
        };
        Recovery r = RecoverFiles(source.disk, f, *top, recoveryOptions);
        progress.Hide();
        for (const std::string& line : RecoveryLines(f, r, options.recoverDir)) notices.Say(line);
        all = all && !r.error.Any() && std::all_of(r.files.begin(), r.files.end(), IsWritten);
        facts.fileSystemRuns[f.fat1Lba].recovery = std::move(r);
    }
    return all;
}

// Why a FAT the scan found has no file system to recover: a row of the table without one
// (no second copy, copies past the disk's end), or a deep scan candidate whose two copies
// the table left out; empty for a row with a file system, or a lone sector without a twin.
std::string LeftOutWhy(const platform::FatRowNote& row, const std::vector<FileSystemFinding>& findings) {
    const bool found = std::any_of(findings.begin(), findings.end(), [&](const FileSystemFinding& f) {
        return f.fat1Lba == static_cast<uint64_t>(row.fat1Start);
    });
    if (found || !row.secondFound) return row.printed && !found ? "the scan found no second copy of it" : "";
    const std::string copies = "its two copies (at sectors " + Grouped(static_cast<uint64_t>(row.fat1Start)) + " and " +
                               Grouped(static_cast<uint64_t>(row.fat2Start)) + ")";
    if (row.printed) return copies + " run past the disk's end";
    switch (row.leftOut) {
        case platform::LeftOutReason::InvalidEntries:
            return "the deep scan left it out: " + copies + " begin with entries no FAT of their size can hold";
        case platform::LeftOutReason::NotFatShaped:
            return "the deep scan left it out: most sectors of " + copies + " do not look like a FAT's";
        case platform::LeftOutReason::None:
        case platform::LeftOutReason::NoSecondCopy: break;
    }
    return "the deep scan left it out";
}

// Each FAT found that no file system stands for: a line, and false when there is one.
bool SayLeftOut(const RunRecord& record, const std::vector<FileSystemFinding>& findings, NoticeSink& notices) {
    bool none = true;
    for (const platform::FatRowNote& row : record.rows) {
        const std::string why = LeftOutWhy(row, findings);
        if (why.empty()) continue;
        notices.Say("FAT at sector " + Grouped(static_cast<uint64_t>(row.fat1Start)) + ": no files recovered: " + why);
        none = false;
    }
    return none;
}

// --list: every file system's files, nothing copied.
void List(DiskLayer& disk, const std::vector<FileSystemFinding>& findings, const Nestings& nestings,
          const InsideReads& reads, const MachineOptions& options, RunFacts& facts, NoticeSink& notices) {
    for (size_t i = 0; i < findings.size(); ++i) {
        const Source source = SourceOf(disk, findings, reads, i);
        const FileSystemFinding& f = source.finding;
        if (!f.geometry) continue;
        Recovery r = ListFiles(source.disk, f, OptionsOf(options, nestings[i].has_value()));
        for (const std::string& line : ListingLines(f, r)) notices.Say(line);
        facts.fileSystemRuns[f.fat1Lba].listing = std::move(r);
    }
}

}  // namespace

// A BIOS index is checked against the attached disks, an ATA index against the four drive
// positions it is cast to; an index out of range or an absent drive gives null.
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

std::vector<FileSystemFinding> FindRunFileSystems(DiskLayer& disk, const RunRecord& record,
                                                  const MachineOptions& options) {
    return FindFileSystems(disk, PrintedRows(record), options.geometries);
}

bool RunFileSystems(DiskLayer* disk, const RunRecord& record, const MachineOptions& options, RunFacts& facts,
                    NoticeSink& notices) {
    if (!options.fileSystems && options.recoverDir.empty() && !options.listFiles) return true;
    if (disk == nullptr) return notices.Say("no disk was examined: no file system to look for"), options.recoverDir.empty();
    const std::vector<FileSystemFinding>& findings =
        facts.foundFileSystems.emplace(FindRunFileSystems(*disk, record, options));
    const Nestings nestings = FindNestings(*disk, findings);
    InsideReads reads(findings.size());
    for (size_t i = 0; i < findings.size(); ++i) {
        const FileSystemFinding& f = findings[i];
        const std::optional<FatNesting>& nesting = nestings[i];
        if (nesting) reads[i] = ReadInsideFile(*disk, findings, i, *nesting, options.geometries);
        notices.Say(FindingLine(f) +
                    (nesting ? "; " + NestingText(*nesting, findings) + ", no file system of the disk" : "") +
                    (reads[i] ? "; its files read through that file's clusters" : ""));
        FileSystemRun& run = facts.fileSystemRuns[f.fat1Lba] = FileSystemRun{};
        run.nesting = nesting;
        if (reads[i]) run.inFile = reads[i]->finding;
    }
    facts.recoverDir = options.recoverDir;
    if (options.listFiles) List(*disk, findings, nestings, reads, options, facts, notices);
    if (options.recoverDir.empty()) return true;
    const bool recovered = Recover(*disk, findings, nestings, reads, options, facts, notices);
    return SayLeftOut(record, findings, notices) && recovered;
}

}  // namespace host
