// quorvan: the program on Linux. It reads the command line, builds a virtual PC of the
// disks named, runs the core on it while watching its notes, and reports.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/cli/file_system_run.h"
#include "host/cli/machine/build_machine.h"
#include "host/cli/map/disk_map.h"
#include "host/cli/map/map_file.h"
#include "host/cli/notices/geometry_notices.h"
#include "host/cli/notices/notice_sink.h"
#include "host/cli/notices/run_notices.h"
#include "host/cli/notices/scan_notices.h"
#include "host/cli/options/machine_options.h"
#include "host/cli/recover_folder.h"
#include "host/cli/reports/json_file.h"
#include "host/cli/reports/json_report.h"
#include "host/cli/reports/report_output.h"
#include "host/cli/reports/version.h"
#include "host/cli/watch/run_watch.h"
#include "host/cli/watch/stop_signals.h"
#include "host/pc/run_program.h"
#include "host/storage/journal_restore.h"
#include "host/storage/test_hook.h"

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
    const bool restored = host::RestoreFromJournal(options.restore, options.disks[0].path, options.dryRun, run);
    for (const std::string& line : run.lines) std::printf("%s\n", line.c_str());
    return restored ? 0 : Fail(notices, run.error);
}

// What standard error says once the run is over.
void NoticesAfterRun(host::Machine& machine, const host::ScanNotices& scanNotices, const host::RunStopper& stopper,
                     host::NoticeSink& notices) {
    for (const std::string& line : scanNotices.Lines()) notices.Say(line);
    // The report says only how many sectors were written; say why none could be.
    if (!machine.pc.Dos().LockError().empty())
        notices.Say("the disk could not be opened for writing, nothing was written: " + machine.pc.Dos().LockError());
    for (const host::BiosDisk& disk : machine.pc.Bios().Disks())
        if (const std::string notice = host::WriteFailureNotice(disk); !notice.empty()) notices.Say(notice);
    if (stopper.Stopped()) notices.Say(stopper.Message());
}

// The files the user named for what the run found, opened before it and written after it.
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

bool WriteFiles(OutputFiles& files, const host::RunRecord& record, const host::RunFacts& facts, std::string& error) {
    if (files.json.IsOpen() && !files.json.Write(host::JsonReport(record, facts), error)) return false;
    if (!files.map.IsOpen()) return true;
    const std::vector<host::FileSystemFinding>* found = facts.foundFileSystems ? &*facts.foundFileSystems : nullptr;
    return files.map.Write(host::DrawDiskMap({record, facts, Now(), found}).svg, error);
}

// Runs the core on the machine with its observers, its report on standard output and
// its notices on standard error; then the file systems when asked, the JSON report and
// the map. Returns the exit code.
int RunWatched(host::Machine& machine, const host::MachineOptions& options, OutputFiles& files,
               host::NoticeSink& notices) {
    host::VirtualPc& pc = machine.pc;
    host::GeometryNotices geometryNotices(pc, machine.ata, notices);
    host::ScanNotices scanNotices(options.deepScan);
    host::RunWatch watch(options.progress.value_or(isatty(STDERR_FILENO) == 1), {&geometryNotices, &scanNotices});
    pc.observer = &watch.list;
    host::ReportOutput report(options.lfLineEnds);
    pc.outputSink = [&](const char* bytes, size_t count) {
        watch.HideProgress();  // standard output may be the same terminal
        report.Write(bytes, count);
    };
    notices.beforeLine = [&watch] { watch.HideProgress(); };
    pc.GetNotices().sink = [&notices](const std::string& line) { notices.Say(line); };
    if (isatty(STDOUT_FILENO) == 1) notices.Hold();  // no notice inside the report on the terminal
    host::InstallInterruptHandlers();

    machine.facts.exitCode = host::RunProgram(pc);
    report.Finish();
    watch.HideProgress();
    notices.Release();
    NoticesAfterRun(machine, scanNotices, watch.stopper, notices);
    machine.facts.interrupted = watch.stopper.Stopped();
    if (report.WriteError() != 0) {
        notices.Say(std::string("the report could not be written to standard output (") +
                    std::strerror(report.WriteError()) + ")");
        if (machine.facts.exitCode == 0) machine.facts.exitCode = 1;
    }
    const host::RunRecord& record = watch.recorder.Record();
    const bool recovered =
        machine.facts.interrupted ||
        host::RunFileSystems(host::ExaminedDisk(pc, machine.ata, record), record, options, machine.facts,
                             [&notices](const std::string& line) { notices.Say(line); });
    if (!recovered && machine.facts.exitCode == 0) machine.facts.exitCode = 1;
    CompleteFacts(options, machine);
    std::string error;
    if (!WriteFiles(files, record, machine.facts, error)) return Fail(notices, error);
    return machine.facts.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    host::NoticeSink notices;
    host::MachineOptions options;
    std::string error;
    if (!host::ParseMachineOptions(std::vector<std::string>(argv + 1, argv + argc), options, error))
        return Fail(notices, error);
    if (options.help || options.version) return Inform(options);
    host::ProcessTestHook(error);
    if (!error.empty()) return Fail(notices, error);
    if (!options.restore.empty()) return Restore(options, notices);
    if (const std::string refusal = host::DeepScanRefusal(options); !refusal.empty()) return Fail(notices, refusal);
    if (!options.recoverDir.empty())
        if (const std::string refusal = host::RecoverFolderRefusal(options.recoverDir, host::DiskPaths(options));
            !refusal.empty())
            return Fail(notices, refusal);

    host::Machine machine(options.dos);
    if (!host::BuildMachine(options, environ, machine, error)) return Fail(notices, error);
    OutputFiles files;
    if (!options.jsonPath.empty() && !files.json.Open(options.jsonPath, host::DiskPaths(options), error))
        return Fail(notices, error);
    if (!options.mapPath.empty() && !files.map.Open(options.mapPath, host::DiskPaths(options), error))
        return Fail(notices, error);
    for (const std::string& hint : options.hints) notices.Say(hint);

    return RunWatched(machine, options, files, notices);
}
