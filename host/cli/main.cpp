// quorvan: the program on Linux. It reads the command line, builds a virtual PC of the
// disks named, runs the core on it while watching its notes, and reports.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/cli/machine/build_machine.h"
#include "host/cli/map/disk_map.h"
#include "host/cli/map/map_file.h"
#include "host/cli/map/map_reading.h"
#include "host/cli/notices/notice_sink.h"
#include "host/cli/notices/repair_hints.h"
#include "host/cli/notices/storage_words.h"
#include "host/cli/notices/run_notices.h"
#include "host/cli/restore/restore_lines.h"
#include "host/cli/options/machine_options.h"
#include "host/cli/rebuild/rebuild_run.h"
#include "host/cli/recover/file_system_run.h"
#include "host/cli/recover/recover_folder.h"
#include "host/cli/reports/json_file.h"
#include "host/cli/reports/json_report.h"
#include "host/cli/reports/version.h"
#include "host/cli/watch/stop_signals.h"
#include "host/cli/watch/watched_run.h"
#include "host/filesystem/recover/tsk_loader.h"
#include "host/storage/journal_restore.h"
#include "host/storage/zlib_crc.h"

extern char** environ;

namespace {

int Fail(host::NoticeSink& notices, const std::string& message) {
    notices.Say(message);
    return 1;
}

// --help and --version.
int Inform(const host::MachineOptions& options) {
    if (options.help) std::fputs(host::HelpText().c_str(), stdout);
    if (options.version) std::printf("quorvan %s\n", host::PROGRAM_VERSION);
    return 0;
}

// --restore: no core run; what was written back goes to standard output.
int Restore(const host::MachineOptions& options, host::NoticeSink& notices) {
    host::RestoreRun run;
    const std::string& disk = options.disks[0].path;
    const bool restored = host::RestoreFromJournal(options.restore, disk, options.dryRun, run);
    for (const std::string& line : host::RestoreLines(run, disk, options.dryRun)) std::printf("%s\n", line.c_str());
    return restored ? 0 : Fail(notices, host::RestoreError(run, options.restore, disk, options.dryRun));
}

// The opening of a disk for writing that was denied (another program holds it), if any.
const host::WriteOpening* DeniedOpening(host::Machine& machine) {
    for (const host::LockRequest& lock : machine.pc.Dos().Locks())
        if (lock.opening && lock.opening->access == host::WriteAccess::Denied) return &*lock.opening;
    return nullptr;
}

// The storage of the BIOS disk the run read, if it read one.
host::DiskLayer* RunDisk(host::Machine& machine, const host::WatchedRun& run) {
    const std::optional<platform::RunNote>& note = run.Record().run;
    if (!note || !host::IsBiosRun(*note)) return nullptr;
    std::vector<host::BiosDisk>& disks = machine.pc.Bios().Disks();
    const size_t index = static_cast<size_t>(note->driveCode - host::FIRST_BIOS_DRIVE_CODE);
    return index < disks.size() ? &disks[index].storage : nullptr;
}

// What standard error says once the run is over.
void NoticesAfterRun(host::Machine& machine, const host::WatchedRun& run, host::NoticeSink& notices) {
    for (const std::string& line : run.Scan().Lines()) notices.Say(line);
    for (const std::string& line : host::RepairHints(run.Record(), machine.facts.exitCode, RunDisk(machine, run)))
        notices.Say(line);
    // The report says only how many sectors were written; say why none could be.
    if (const host::WriteOpening* denied = DeniedOpening(machine)) notices.Say(host::DeniedNotice(*denied));
    for (const host::BiosDisk& disk : machine.pc.Bios().Disks()) {
        if (const std::string notice = host::WriteFailureNotice(disk); !notice.empty()) notices.Say(notice);
        if (const std::string notice = host::JournalFailureNotice(disk); !notice.empty()) notices.Say(notice);
    }
    if (run.Stopper().Stopped()) notices.Say(run.Stopper().Message());
    if (run.ReportWriteError() != 0)
        notices.Say(std::string("the report could not be written to standard output (") +
                    std::strerror(run.ReportWriteError()) + ")");
}

// A repair meant to write: was a write of it refused (the disk could not be opened for
// writing) or did one fail, or was one not made because the undo journal failed? The
// core counts what it wrote and ends as done all the same.
bool WritesNotMade(host::Machine& machine) {
    if (DeniedOpening(machine) != nullptr) return true;
    for (const host::BiosDisk& disk : machine.pc.Bios().Disks())
        if (!disk.writeFailures.empty() || (disk.storage.Journal() != nullptr && disk.storage.Journal()->Failure() != 0))
            return true;
    return false;
}

// Each undo journal gets its end record once every write is over; one that cannot take it
// is said. False then.
bool FinishJournals(host::Machine& machine, host::NoticeSink& notices) {
    bool finished = true;
    for (host::BiosDisk& disk : machine.pc.Bios().Disks())
        if (disk.storage.FinishJournal() != 0) {
            notices.Say(host::JournalFailureNotice(disk));
            finished = false;
        }
    return finished;
}

// The files the user named for what the run found, checked before it and written after it.
struct OutputFiles {
    host::JsonFile json;
    host::MapFile map;
};

// The run's facts that only its end knows, for the JSON report and the map.
void CompleteFacts(const host::MachineOptions& options, host::Machine& machine) {
    host::RunFacts& facts = machine.facts;
    facts.commandWords = host::TailWords(options.commandTail);
    facts.deepScan = options.deepScan;
    if (const auto kdheads = machine.pc.environment.find("KDHEADS"); kdheads != machine.pc.environment.end())
        facts.kdheads = kdheads->second;
    for (const host::BiosDisk& disk : machine.pc.Bios().Disks())
        if (disk.storage.Journal() != nullptr) facts.undoJournal = disk.storage.Journal()->Path();
}

// The local time, as the map's heading gives the run's date.
std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64] = "";
    if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local);
    return text;
}

// What the map shows of the disk beyond the run's notes, read before a rebuild writes to it.
// For a rebuild that will run, the file systems are worked out here, once, for the map and
// the rebuild alike.
std::optional<host::MapReading> ReadForMap(host::Machine& machine, const host::RunRecord& record,
                                           const host::MachineOptions& options) {
    host::RunFacts& facts = machine.facts;
    host::DiskLayer* disk = host::ExaminedDisk(machine.pc, machine.ata, record);
    if (disk == nullptr || facts.interrupted) return std::nullopt;
    if (options.rebuild && facts.exitCode == 0 && !facts.foundFileSystems) {
        facts.foundFileSystems = host::FindRunFileSystems(*disk, record, options);
    }
    return host::ReadForMap(*disk, facts.foundFileSystems ? &*facts.foundFileSystems : nullptr);
}

// The JSON report and the map; false (each failure said) when one could not be written.
bool WriteFiles(OutputFiles& files, const host::RunRecord& record, const host::RunFacts& facts,
                const std::optional<host::MapReading>& mapReading, host::NoticeSink& notices) {
    std::string error;
    bool written = true;
    if (files.json.IsOpen() && !files.json.Write(host::JsonReport(record, facts), error)) {
        notices.Say(error);
        written = false;
    }
    const std::vector<host::FileSystemFinding>* found = facts.foundFileSystems ? &*facts.foundFileSystems : nullptr;
    const host::MapReading* reading = mapReading ? &*mapReading : nullptr;
    if (files.map.IsOpen() && !files.map.Write(host::DrawDiskMap({record, facts, Now(), found, reading}).svg, error)) {
        notices.Say(error);
        written = false;
    }
    return written;
}

// After the run: the notices, the exit code, the file systems and their files (with
// --file-systems, --recover), the rebuild (--rebuild), the JSON report and the map; a run that a signal stopped ends by that signal. Returns the exit code.
int Report(const host::WatchedRun& run, host::Machine& machine, const host::MachineOptions& options,
           OutputFiles& files, host::NoticeSink& notices) {
    NoticesAfterRun(machine, run, notices);
    host::RunFacts& facts = machine.facts;
    facts.interrupted = run.Stopper().Stopped();
    if (facts.exitCode == 0 && (run.ReportWriteError() != 0 || WritesNotMade(machine))) facts.exitCode = 1;
    const bool recovered =
        facts.interrupted || host::RunFileSystems(host::ExaminedDisk(machine.pc, machine.ata, run.Record()),
                                                  run.Record(), options, facts, notices);
    if (!recovered && facts.exitCode == 0) facts.exitCode = 1;
    const std::optional<host::MapReading> mapReading =
        files.map.IsOpen() ? ReadForMap(machine, run.Record(), options) : std::nullopt;
    facts.exitCode = host::RebuildAfterRun(machine.pc, run.Record(), options, facts,
                                           [&notices](const std::string& line) { notices.Say(line); });
    if (!FinishJournals(machine, notices)) facts.exitCode = 1;
    if (facts.foundFileSystems)  // the map and the JSON report need no merged FAT
        for (host::FileSystemFinding& f : *facts.foundFileSystems) f.mergedFat = {};
    CompleteFacts(options, machine);
    const bool written = WriteFiles(files, run.Record(), facts, mapReading, notices);
    if (run.Stopper().Stopped()) host::DieBySignal(run.Stopper().Signal());
    return written ? facts.exitCode : 1;
}

}  // namespace

int main(int argc, char** argv) {
    host::NoticeSink notices;
    host::OnZlibUnloadable([&notices](const host::ModuleError& why) {
        notices.Say(host::ModuleErrorText(why));
        notices.Release();  // said before the exit, even while the report holds the lines
    });
    host::MachineOptions options;
    std::string error;
    if (!host::ParseMachineOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return Fail(notices, error);
    if (options.help || options.version) return Inform(options);
    if (!options.restore.empty()) return Restore(options, notices);
    if (const std::string refusal = host::DeepScanRefusal(options); !refusal.empty()) return Fail(notices, refusal);
    if (!options.recoverDir.empty())
        if (const std::string refusal = host::RecoverFolderRefusal(options.recoverDir, host::DiskPaths(options));
            !refusal.empty())
            return Fail(notices, refusal);
    if (!options.recoverDir.empty() || options.listFiles)
        if (host::ModuleError why; host::TskModule(why) == nullptr)
            return Fail(notices, std::string(options.recoverDir.empty() ? "--list" : "--recover") +
                                     " cannot read file systems: " + host::ModuleErrorText(why));

    host::Machine machine(options.dos);
    if (!host::BuildMachine(options, environ, machine, error)) return Fail(notices, error);
    if (const std::string refusal = host::RebuildRefusal(machine.pc, options); !refusal.empty())
        return Fail(notices, refusal);
    OutputFiles files;
    const std::string undoRefusal = host::OverwriteRefusal("the undo journal", options.undoPath, machine.files);
    if (!options.undoPath.empty() && !undoRefusal.empty()) return Fail(notices, undoRefusal);
    if (!options.jsonPath.empty() && !files.json.Open(options.jsonPath, machine.files, error))
        return Fail(notices, error);
    if (!options.mapPath.empty() && !files.map.Open(options.mapPath, machine.files, error)) return Fail(notices, error);
    for (const std::string& hint : options.hints) notices.Say(hint);
    for (const std::string& note : machine.notes) notices.Say(note);

    host::WatchedRun run(machine, options, notices);
    machine.facts.exitCode = run.Run();
    return Report(run, machine, options, files, notices);
}
