// How the core's end of program reaches the host: platform::Exit throws it, RunProgram
// catches it.
#pragma once

namespace host {

struct ProgramExit {
    int code;
};

}  // namespace host
