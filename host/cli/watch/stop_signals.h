// SIGINT and SIGTERM during a run: the handlers only note the signal; the run looks at
// it between two steps (the core's notes) and stops there, so that a sector being
// written is written whole first.
#pragma once

namespace host {

// Installs the handlers of both signals.
void InstallInterruptHandlers();

// The first of the two signals that arrived, or 0.
int InterruptSignal();

}  // namespace host
