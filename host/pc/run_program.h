// One run of the core on a virtual PC.
#pragma once

#include "host/pc/virtual_pc.h"

namespace host {

// Runs the core on `pc` (made current for the run) and returns its exit code.
int RunProgram(VirtualPc& pc);

}  // namespace host
