// --rebuild: after the run's report, the disk put back together from the file systems
// found (host/filesystem plans it), written through the undo journal and read back;
// with --dry-run only said. What it did goes to standard error and the JSON report.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/cli/options/machine_options.h"
#include "host/cli/rebuild/rebuild_report.h"
#include "host/cli/watch/run_facts.h"
#include "host/cli/watch/run_record.h"
#include "host/filesystem/rebuild/rebuild_plan.h"
#include "host/pc/bios_disk_services.h"
#include "host/pc/virtual_pc.h"

namespace host {

// Why the disk that --rebuild names cannot be rebuilt at all (a container), with the
// way out; empty when it can. Asked before the run, so that it does not scan in vain.
std::string RebuildRefusal(VirtualPc& pc, const MachineOptions& options);

// --rebuild once the report is out, on the BIOS disk the run scanned, for the file
// systems of its printed FAT rows; the JSON object goes to `facts`. Returns the exit code.
int RebuildAfterRun(VirtualPc& pc, const RunRecord& record, const MachineOptions& options, RunFacts& facts,
                    const std::function<void(const std::string&)>& say);

// Plans and (unless `dryRun`) makes the rebuild of `disk` for `findings`, on the BIOS
// geometry `chs` of the run; every line for standard error goes to `say`.
RebuildReport RunRebuild(BiosDisk& disk, const std::vector<FileSystemFinding>& findings, const ChsGeometry& chs,
                         bool dryRun, const std::function<void(const std::string&)>& say);

// One line for the partition table and one per file system, then any failure; a dry run
// shows the table it would write as sfdisk --dump prints one.
std::vector<std::string> RebuildLines(const RebuildReport& report);

// The table of the plan as sfdisk --dump prints one (which sfdisk takes back as its
// script); none where no table is written.
std::vector<std::string> TableDump(const RebuildReport& report);

}  // namespace host
