#include "host/pc/run_program.h"

#include "driver/main_flow.h"
#include "host/pc/program_exit.h"

namespace host {

int RunProgram(VirtualPc& pc) {
    VirtualPc* previous = VirtualPc::Current();
    VirtualPc::SetCurrent(&pc);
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
