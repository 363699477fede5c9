// One run of the core on the machine of the command line, watched: the report on
// standard output (--lf), the core's notes recorded, the geometry and scan notices, the
// progress line, the stop on SIGINT and SIGTERM. What the run leaves is read afterwards
// for the notices after it, the exit code and the JSON report.
#pragma once

#include "host/cli/machine/build_machine.h"
#include "host/cli/notices/geometry_notices.h"
#include "host/cli/notices/notice_sink.h"
#include "host/cli/notices/scan_notices.h"
#include "host/cli/options/machine_options.h"
#include "host/cli/reports/report_output.h"
#include "host/cli/watch/run_watch.h"

namespace host {

class WatchedRun {
public:
    WatchedRun(Machine& machine, const MachineOptions& options, NoticeSink& notices);
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;

    // Runs the core to its end, or to its stop by a signal; the notices said meanwhile
    // come once the report is over. Returns the core's exit code.
    int Run();

    const RunRecord& Record() const { return watch_.recorder.Record(); }
    const RunStopper& Stopper() const { return watch_.stopper; }
    const ScanNotices& Scan() const { return scanNotices_; }
    // The errno of the report's first failed write to standard output, or 0.
    int ReportWriteError() const { return report_.WriteError(); }

private:
    Machine& machine_;
    NoticeSink& notices_;
    GeometryNotices geometryNotices_;
    ScanNotices scanNotices_;
    RunWatch watch_;
    ReportOutput report_;
};

}  // namespace host
