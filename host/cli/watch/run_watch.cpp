/*
 * Wires up the observers of a run. The seam is read once, here, so a test must fill it before it
 * builds a RunWatch.
 */
#include "host/cli/watch/run_watch.h"

#include <unistd.h>

namespace host {

RunWatch::RunWatch(bool showProgress, std::initializer_list<RunObserver*> notices) {
    list.Add(recorder);
    for (RunObserver* observer : notices) list.Add(*observer);
    if (showProgress) list.Add(progress.emplace(recorder.Record(), STDERR_FILENO));
    list.Add(stopper);
    // Behind the stopper, so the note at which the run stops doesn't reach it.
    if (RunObserver* seam = WatchSeam()) list.Add(*seam);
}

RunObserver*& WatchSeam() {
    static RunObserver* seam = nullptr;
    return seam;
}

}  // namespace host
