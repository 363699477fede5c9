// SIGINT and SIGTERM during a run: the handlers only note the signal; the run looks at
// it between two steps (the core's notes) and stops there, so that a sector being
// written is written whole first. Once the program has said where it stopped, it dies
// by the signal it got, so that the shell and a script see it (130, 143).
#pragma once

namespace host {

// Installs the handlers of both signals, but for one ignored when the program started
// (a background job of a script): that one stays ignored.
void InstallInterruptHandlers();

// The first of the two signals that arrived, or 0.
int InterruptSignal();

// Ends the process by `signal` with its default action.
[[noreturn]] void DieBySignal(int signal);

}  // namespace host
