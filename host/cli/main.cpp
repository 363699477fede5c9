// quorvan: the program on Linux, on a virtual PC put together from the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/cli/disk_map.h"
#include "host/cli/file_system_run.h"
#include "host/cli/geometry_notices.h"
#include "host/cli/interrupt.h"
#include "host/cli/json_file.h"
#include "host/cli/json_report.h"
#include "host/cli/machine_options.h"
#include "host/cli/map_file.h"
#include "host/cli/message_line.h"
#include "host/cli/recover_folder.h"
#include "host/cli/report_output.h"
#include "host/cli/run_notices.h"
#include "host/cli/run_watch.h"
#include "host/cli/scan_notices.h"
#include "host/cli/version.h"
#include "host/pc/ata_controller.h"
#include "host/pc/program_exit.h"
#include "host/pc/virtual_pc.h"
#include "host/storage/journal_restore.h"
#include "host/storage/test_hook.h"

extern char** environ;

namespace {

void CopyEnvironment(host::VirtualPc& pc) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos) pc.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
}

void Notice(const std::string& message) { std::fprintf(stderr, "quorvan: %s\n", host::MessageLine(message).c_str()); }

int Fail(const std::string& message) {
    Notice(message);
    return 1;
}

// --restore: no core run; what was written back goes to standard output.
int Restore(const host::MachineOptions& options) {
    host::RestoreRun run;
    const bool restored = host::RestoreFromJournal(options.restore, options.disks[0].path, options.dryRun, run);
    for (const std::string& line : run.lines) std::printf("%s\n", line.c_str());
    return restored ? 0 : Fail(run.error);
}

// Opens every disk of the command line on the PC and notes what was attached where.
bool AttachDisks(host::VirtualPc& pc, const host::MachineOptions& options, host::AtaController*& ata,
                 host::RunFacts& facts, std::string& error) {
    for (const host::DiskOption& d : options.disks) {
        host::BiosDisk disk;
        if (!disk.storage.Open(d.path, d.offset, error)) return false;
        if (host::DiskImage* raw = disk.storage.Raw()) raw->UseReadAhead(true);
        disk.chs = d.chs;
        disk.edd = d.edd;
        disk.undo = {!options.noUndo, options.undoPath};
        facts.biosDisks.push_back({d.path, disk.storage.SectorCount(), d.chs.has_value()});
        pc.Bios().Disks().push_back(std::move(disk));
    }
    if (options.ata.empty()) return true;
    ata = &host::InstallAtaController(pc);
    for (const host::AtaOption& a : options.ata) {
        host::DiskStack storage;
        if (!storage.Open(a.path, a.offset, error)) return false;
        facts.ataDrives[static_cast<size_t>(a.position)] = host::AttachedDisk{a.path, storage.SectorCount(), false};
        ata->Attach(a.position, std::move(storage));
    }
    return true;
}

std::vector<std::string> DiskPaths(const host::MachineOptions& options) {
    std::vector<std::string> paths;
    for (const host::DiskOption& d : options.disks) paths.push_back(d.path);
    for (const host::AtaOption& a : options.ata) paths.push_back(a.path);
    return paths;
}

// What standard error says once the run is over.
void NoticesAfterRun(host::VirtualPc& pc, const host::ScanNotices& scanNotices, const host::RunStopper& stopper) {
    for (const std::string& line : scanNotices.Lines()) Notice(line);
    // The report says only how many sectors were written; say why none could be.
    if (!pc.Dos().LockError().empty())
        Notice("the disk could not be opened for writing, nothing was written: " + pc.Dos().LockError());
    for (const host::BiosDisk& disk : pc.Bios().Disks())
        if (const std::string notice = host::WriteFailureNotice(disk); !notice.empty()) Notice(notice);
    if (stopper.Stopped()) Notice(stopper.Message());
}

// The run's facts that only its end knows, for the JSON report and the map.
void CompleteFacts(const host::MachineOptions& options, host::VirtualPc& pc, host::RunFacts& facts) {
    facts.commandWords = host::TailWords(options.commandTail);
    facts.deepScan = options.deepScan;
    if (const auto kdheads = pc.environment.find("KDHEADS"); kdheads != pc.environment.end())
        facts.kdheads = kdheads->second;
    for (const host::BiosDisk& disk : pc.Bios().Disks())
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

// The outputs the user named, written once the run is over.
bool WriteFiles(host::JsonFile& json, host::MapFile& map, const host::RunRecord& record, const host::RunFacts& facts,
                std::string& error) {
    if (json.IsOpen() && !json.Write(host::JsonReport(record, facts), error)) return false;
    if (!map.IsOpen()) return true;
    const std::vector<host::FileSystemFinding>* found = facts.foundFileSystems ? &*facts.foundFileSystems : nullptr;
    return map.Write(host::DrawDiskMap({record, facts, Now(), found}).svg, error);
}

}  // namespace

int main(int argc, char** argv) {
    host::MachineOptions options;
    std::string error;
    if (!host::ParseMachineOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Fail(error);
    if (options.help) return std::fputs(host::HelpText().c_str(), stdout), 0;
    if (options.version) return std::printf("quorvan %s\n", host::PROGRAM_VERSION), 0;
    host::ProcessTestHook(error);
    if (!error.empty()) return Fail(error);
    if (!options.restore.empty()) return Restore(options);
    if (const std::string refusal = host::DeepScanRefusal(options); !refusal.empty()) return Fail(refusal);
    if (!options.recoverDir.empty())
        if (const std::string refusal = host::RecoverFolderRefusal(options.recoverDir, DiskPaths(options)); !refusal.empty())
            return Fail(refusal);

    host::VirtualPc pc(options.dos);
    host::AtaController* ata = nullptr;
    host::RunFacts facts;
    if (!AttachDisks(pc, options, ata, facts, error)) return Fail("cannot open " + error);
    host::JsonFile json;
    if (!options.jsonPath.empty() && !json.Open(options.jsonPath, DiskPaths(options), error)) return Fail(error);
    host::MapFile map;
    if (!options.mapPath.empty() && !map.Open(options.mapPath, DiskPaths(options), error)) return Fail(error);
    for (const std::string& hint : options.hints) Notice(hint);
    CopyEnvironment(pc);
    pc.commandTail = options.commandTail;
    pc.runOptions.deepScan = options.deepScan;

    host::GeometryNotices geometryNotices(pc, ata);
    host::ScanNotices scanNotices(options.deepScan);
    host::RunWatch watch(options.progress.value_or(isatty(STDERR_FILENO) == 1), {&geometryNotices, &scanNotices});
    pc.observer = &watch.list;
    host::ReportOutput report(options.lfLineEnds);
    pc.outputSink = [&](const char* bytes, size_t count) {
        watch.HideProgress();  // standard output may be the same terminal
        report.Write(bytes, count);
    };
    pc.GetNotices().echo = true;
    pc.GetNotices().beforeEcho = [&watch] { watch.HideProgress(); };
    host::InstallInterruptHandlers();
    facts.exitCode = host::RunProgram(pc);
    report.Finish();
    watch.HideProgress();
    NoticesAfterRun(pc, scanNotices, watch.stopper);
    facts.interrupted = watch.stopper.Stopped();
    if (report.WriteError() != 0) {
        Notice(std::string("the report could not be written to standard output (") + std::strerror(report.WriteError()) +
               ")");
        if (facts.exitCode == 0) facts.exitCode = 1;
    }
    const bool recovered = facts.interrupted || host::RunFileSystems(host::ExaminedDisk(pc, ata, watch.recorder.Record()),
                                                watch.recorder.Record(), options, facts, Notice);
    if (!recovered && facts.exitCode == 0) facts.exitCode = 1;
    CompleteFacts(options, pc, facts);
    if (!WriteFiles(json, map, watch.recorder.Record(), facts, error)) return Fail(error);
    return facts.exitCode;
}
