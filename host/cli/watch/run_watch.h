// What watches a run of the program: the record of the core's notes first (the others
// read it), the notices on standard error, the progress line where it is wanted, the
// stopper of SIGINT and SIGTERM, and last the observer a test build puts in the seam.
#pragma once

#include <initializer_list>
#include <optional>

#include "host/cli/watch/observer_list.h"
#include "host/cli/progress/progress_line.h"
#include "host/cli/watch/run_record.h"
#include "host/cli/watch/run_stopper.h"

namespace host {

struct RunWatch {
    // The progress line, when shown, goes to standard error.
    RunWatch(bool showProgress, std::initializer_list<RunObserver*> notices);
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    void HideProgress() {
        if (progress) progress->Hide();
    }

    RunRecorder recorder;
    std::optional<ProgressLine> progress;
    RunStopper stopper{recorder.Record()};
    ObserverList list;  // the PC's observer: all of the above, in this order
};

// Where a test build puts an observer of its own (one that raises a signal at a chosen
// note); none in the program.
RunObserver*& WatchSeam();

}  // namespace host
