// quorvan: the program on Linux, on a virtual PC put together from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/geometry_notices.h"
#include "host/cli/machine_options.h"
#include "host/cli/message_line.h"
#include "host/cli/report_output.h"
#include "host/cli/run_notices.h"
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

bool AttachDisks(host::VirtualPc& pc, const host::MachineOptions& options, host::AtaController*& ata,
                 std::string& error) {
    for (const host::DiskOption& d : options.disks) {
        host::BiosDisk disk;
        if (!disk.storage.Open(d.path, d.offset, error)) return false;
        disk.chs = d.chs;
        disk.edd = d.edd;
        disk.undo = {!options.noUndo, options.undoPath};
        pc.Bios().Disks().push_back(std::move(disk));
    }
    if (options.ata.empty()) return true;
    ata = &host::InstallAtaController(pc);
    for (const host::AtaOption& a : options.ata) {
        host::DiskStack storage;
        if (!storage.Open(a.path, a.offset, error)) return false;
        ata->Attach(a.position, std::move(storage));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    host::MachineOptions options;
    std::string error;
    if (!host::ParseMachineOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) return Fail(error);
    if (options.help) return std::fputs(host::HelpText().c_str(), stdout), 0;
    if (options.version) return std::puts("quorvan 1.22"), 0;
    host::ProcessTestHook(error);
    if (!error.empty()) return Fail(error);
    if (!options.restore.empty()) return Restore(options);

    host::VirtualPc pc(options.dos);
    host::AtaController* ata = nullptr;
    if (!AttachDisks(pc, options, ata, error)) return Fail("cannot open " + error);
    host::GeometryNotices geometryNotices(pc, ata);
    pc.observer = &geometryNotices;
    for (const std::string& hint : options.hints) Notice(hint);
    CopyEnvironment(pc);
    pc.commandTail = options.commandTail;
    host::ReportOutput report(options.lfLineEnds);
    pc.outputSink = [&report](const char* bytes, size_t count) { report.Write(bytes, count); };
    pc.GetNotices().echo = true;
    const int code = host::RunProgram(pc);
    report.Finish();
    // The report says only how many sectors were written; say why none could be.
    if (!pc.Dos().LockError().empty())
        Notice("the disk could not be opened for writing, nothing was written: " + pc.Dos().LockError());
    for (const host::BiosDisk& disk : pc.Bios().Disks())
        if (const std::string notice = host::WriteFailureNotice(disk); !notice.empty()) Notice(notice);
    return code;
}
