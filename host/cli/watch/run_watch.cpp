#include "host/cli/watch/run_watch.h"

#include <unistd.h>

#include <cstdlib>

namespace host {

RunWatch::RunWatch(bool showProgress, std::initializer_list<RunObserver*> notices) {
    list.Add(recorder);
    for (RunObserver* observer : notices) list.Add(*observer);
    if (showProgress) list.Add(progress.emplace(recorder.Record(), STDERR_FILENO));
    list.Add(stopper);
    const char* hookText = std::getenv("QUORVAN_TEST_SIGNAL");
    if (hookText != nullptr && (hook = SignalHook::FromText(hookText))) list.Add(*hook);
}

}  // namespace host
