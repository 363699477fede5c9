/*
 * Makes one PC current while the core runs, then restores the previous one.
 */
#include "host/pc/run_program.h"

#include "host/pc/program_exit.h"
#include "platform/platform.h"

namespace host {

int RunProgram(VirtualPc& pc) {
    VirtualPc* previous = VirtualPc::Current();
    VirtualPc::SetCurrent(&pc);
    // Stays 0 when the core returns without calling Exit.
    int code = 0;
    try {
        RunQuorvan();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    VirtualPc::SetCurrent(previous);
    return code;
}

}  // namespace host
