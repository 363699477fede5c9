// Runs of the quorvan program with its standard error on a pseudo-terminal in raw mode
// (no line-end translation), as a person at a terminal would start it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct TerminalRun {
    std::string out;       // standard output, through a pipe unless `outputOnTerminal`
    std::string terminal;  // every byte the program wrote to the terminal
    int code = -1;    // the exit code, -1 when a signal ended it
    int signal = 0;   // the signal that ended it, 0 when it exited
};

// `args` go through the shell; `environment` entries (NAME, VALUE) are set for the run;
// the shell runs `before` (such as a trap) first. `hooked` runs the test build, which
// takes QUORVAN_TEST_SIGNAL and QUORVAN_TEST_HOOK.
TerminalRun RunOnTerminal(const std::string& args, const std::vector<std::pair<std::string, std::string>>& environment = {},
                          bool outputOnTerminal = false, const std::string& before = "", bool hooked = false);

}  // namespace testing_support
