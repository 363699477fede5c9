// Runs of the quorvan program itself, with its standard output, standard error and
// exit code.
#pragma once

#include <string>

namespace testing_support {

struct ProgramRun {
    std::string out, err;
    int code = -1;
};

// `args` go through the shell, so paths with blanks must be quoted.
ProgramRun RunProgramBinary(const std::string& args);

}  // namespace testing_support
