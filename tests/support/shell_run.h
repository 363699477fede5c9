// Runs of the quorvan program itself whose arguments go through the shell as one line.
#pragma once

#include <string>

#include "program_run.h"

namespace testing_support {

using ProgramRun = program_run::Ended;

// `args` go through the shell, so paths with blanks must be quoted.
inline ProgramRun RunProgramBinary(const std::string& args) { return program_run::QuorvanThroughShell(args); }

}  // namespace testing_support
