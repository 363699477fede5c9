#include "host/cli/watch/watched_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/cli/notices/run_notices.h"
#include "host/cli/watch/stop_signals.h"
#include "host/pc/program_exit.h"
#include "host/pc/run_program.h"

namespace host {

namespace {

// Standard output and error end up in one place: a terminal, or one file (2>&1).
bool ReportSharesStandardError() {
    struct stat out, err;
    if (isatty(STDOUT_FILENO) == 1) return true;
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

}  // namespace

WatchedRun::WatchedRun(Machine& machine, const MachineOptions& options, NoticeSink& notices)
    : machine_(machine),
      notices_(notices),
      geometryNotices_(machine.pc, machine.ata, notices),
      scanNotices_(options.deepScan),
      watch_(options.progress.value_or(isatty(STDERR_FILENO) == 1), {&geometryNotices_, &scanNotices_}),
      report_(options.lfLineEnds) {}

int WatchedRun::Run() {
    VirtualPc& pc = machine_.pc;
    pc.observer = &watch_.list;
    pc.outputSink = [this](const char* bytes, size_t count) {
        watch_.HideProgress();  // standard output may be the same terminal
        report_.Write(bytes, count);
    };
    notices_.beforeLine = [this] { watch_.HideProgress(); };
    pc.GetNotices().sink = [this](const std::string& line) { notices_.Say(line); };
    // A disk that must stay unwritten (a container, no undo journal) ends the run at its lock.
    pc.Dos().onLock = [this](const BiosDisk& disk, const WriteOpening& opening) {
        if (const std::string notice = LockNotice(disk, opening); !notice.empty()) notices_.Say(notice);
        if (opening.access == WriteAccess::Refused) throw ProgramExit{1};
    };
    if (ReportSharesStandardError()) notices_.Hold();  // no notice inside the report
    InstallInterruptHandlers();

    const int code = RunProgram(pc);
    report_.Finish();
    watch_.HideProgress();
    notices_.Release();
    return code;
}

}  // namespace host
