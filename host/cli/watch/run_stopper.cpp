#include "host/cli/watch/run_stopper.h"

#include "host/cli/watch/stop_signals.h"
#include "host/cli/progress/progress_text.h"
#include "host/pc/program_exit.h"

namespace host {

void RunStopper::Noted(NoteKind kind) {
    // What a step found (a pair's class, a candidate not read) is told within the step:
    // the run stops where the next step begins, as without those notes.
    if (kind == NoteKind::PairClass || kind == NoteKind::UnreadableCandidate) return;
    const int signal = InterruptSignal();
    if (signal == 0 || Stopped()) return;
    message_ = StopMessage(record_, signal);
    signal_ = signal;
    throw ProgramExit{EXIT_BY_SIGNAL + signal};
}

}  // namespace host
