#include "host/cli/watch/stop_signals.h"

#include <signal.h>

namespace host {

namespace {

volatile sig_atomic_t arrived = 0;

void NoteSignal(int signal) {
    if (arrived == 0) arrived = signal;
}

}  // namespace

void InstallInterruptHandlers() {
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a read or write in progress goes on to its end
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int InterruptSignal() { return arrived; }

}  // namespace host
