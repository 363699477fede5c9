// How the core's end of program reaches the host: Exit throws, RunProgram catches.
#pragma once

#include "host/pc/virtual_pc.h"

namespace host {

struct ProgramExit {
    int code;
};

// Runs the core on `pc` (made current for the run) and returns its exit code.
int RunProgram(VirtualPc& pc);

}  // namespace host
