// The texts of how far a run has got: the progress line on a terminal and the message
// of an interrupted run, both from what the core noted.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/watch/run_record.h"

namespace host {

// How fast the scan passes over the disk lately, in sectors per second; 0: not known yet.
struct ProgressTiming {
    double sectorsPerSecond = 0;
};

// "quorvan: scan  37%  cylinder 150/406  12.3 MiB/s  0:42 left  2 FATs found", or for the
// examination and the repairs "quorvan: REPAIR  45%  pair 45/99  2 sectors written"; empty before the run has a geometry and between two passes.
std::string ProgressText(const RunRecord& record, const ProgressTiming& timing);

// What an interrupted run says on standard error: where it stopped and what it wrote.
std::string StopMessage(const RunRecord& record, int signal);

// "0:42", "1:02:03".
std::string DurationText(int64_t seconds);

}  // namespace host
