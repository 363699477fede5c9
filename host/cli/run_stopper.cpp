/*
 * Turns a pending signal into a ProgramExit throw, storing the stop message first so that it
 * outlives the unwinding.
 */
#include "host/cli/run_stopper.h"

#include "host/cli/interrupt.h"
#include "host/cli/run_progress.h"
#include "host/pc/program_exit.h"

namespace host {

void RunStopper::Check() {
    const int signal = InterruptSignal();
    if (signal == 0 || Stopped()) return;
    message_ = StopMessage(record_, signal);
    throw ProgramExit{EXIT_INTERRUPTED};
}

}  // namespace host
