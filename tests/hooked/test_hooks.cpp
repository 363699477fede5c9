// The hooks of the test build of the program (quorvan-hooked), set from the environment
// before main() runs:
//   QUORVAN_TEST_HOOK=PLAN            the storage faults of fault_plan.h
//   QUORVAN_TEST_SIGNAL=SIGNAL:KIND:N a signal after the Nth note of a kind (signal_hook.h)
// The program users run has neither: it is built without this file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "fault_plan.h"
#include "host/cli/watch/run_watch.h"
#include "signal_hook.h"

namespace {

std::optional<host::SignalHook> signalHook;

bool InstallHooks() {
    if (const char* text = std::getenv("QUORVAN_TEST_HOOK"); text != nullptr && *text != '\0') {
        faults::Plan plan;
        if (!faults::ParsePlan(text, plan)) {
            std::fprintf(stderr, "quorvan: QUORVAN_TEST_HOOK: malformed value '%s' (POINT:N)\n", text);
            _exit(1);
        }
        faults::InstallPlan(plan);
    }
    const char* text = std::getenv("QUORVAN_TEST_SIGNAL");
    if (text != nullptr && (signalHook = host::SignalHook::FromText(text))) host::WatchSeam() = &*signalHook;
    return true;
}

[[maybe_unused]] const bool installed = InstallHooks();

}  // namespace
