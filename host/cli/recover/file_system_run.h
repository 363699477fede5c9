// --file-systems and --recover once the report is out: what file system each FAT row of
// the run belongs to, one line each on standard error and a `filesystem` object each in
// the JSON report; with --recover, their files copied out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/cli/notices/notice_sink.h"
#include "host/cli/options/machine_options.h"
#include "host/cli/watch/run_facts.h"
#include "host/cli/watch/run_record.h"
#include "host/filesystem/find/file_system.h"
#include "host/pc/ata_controller.h"
#include "host/pc/virtual_pc.h"

namespace host {

// The storage stack of the disk the run examined; nullptr when the run named none.
DiskLayer* ExaminedDisk(VirtualPc& pc, AtaController* ata, const RunRecord& record);

// The file systems of the FAT rows the report printed (not the deep scan's left-out
// candidates), as --geometry settles them: the one search the run's reports, map,
// recovery and rebuild all share.
std::vector<FileSystemFinding> FindRunFileSystems(DiskLayer& disk, const RunRecord& record,
                                                  const MachineOptions& options);

// Does what the options ask (nothing without --file-systems or --recover); its lines and
// the copying's progress line go to `notices`. False when the files could not all be
// recovered.
bool RunFileSystems(DiskLayer* disk, const RunRecord& record, const MachineOptions& options, RunFacts& facts,
                    NoticeSink& notices);

}  // namespace host
